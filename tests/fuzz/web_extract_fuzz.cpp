// extract_page and extract_catalog on arbitrary bytes (decoded as a download
// would be), and the content decoders on arbitrary compressed bodies: no
// crash, no undefined behaviour, and the records keep their promises.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/decode.h"
#include "url/url.h"
#include "web/catalog.h"
#include "web/content_coding.h"
#include "web/download.h"
#include "web/element_text.h"
#include "web/extract_page.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// No blank line, no carriage return, nothing to trim at either end.
void check_normalised(std::string_view text, const char* what) {
  require(text.find("\n\n") == std::string_view::npos, what);
  require(text.find('\r') == std::string_view::npos, what);
  require(sornel::web::trim_white_space(text).size() == text.size(), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const sornel::url::URL base = *sornel::url::parse("https://book.example.com/b/1/2.html");

  const std::string text = sornel::text::decode_text(bytes);
  const sornel::web::WebPage page = sornel::web::extract_page(base, text);
  require(!page.title.empty(), "title never empty");
  check_normalised(page.title, "title normalised");
  check_normalised(page.text, "text normalised");
  require(page.book_title.empty(), "bookTitle empty");
  for (const std::string* link : {&page.next_page_url, &page.previous_page_url, &page.next_chapter_url,
                                  &page.previous_chapter_url, &page.catalog_url}) {
    require(link->empty() || link->starts_with("http://") || link->starts_with("https://"), "web links only");
  }

  const sornel::web::Catalog catalog = sornel::web::extract_catalog(base, text);
  for (const auto& entry : catalog.chapters) {
    require(entry.url.starts_with("http://") || entry.url.starts_with("https://"), "web chapters only");
  }

  for (const char* coding : {"gzip", "br", "br, gzip"}) {
    std::size_t total = 0;
    auto decoder = sornel::web::ContentDecoder::for_content_encoding(coding, [&](std::string_view out) {
      total += out.size();
      return total <= sornel::web::kMaxBodySize;
    });
    // Split the input to exercise resumption.
    if (decoder->write(bytes.substr(0, size / 2)) == sornel::web::ContentDecoder::Status::ok &&
        decoder->write(bytes.substr(size / 2)) == sornel::web::ContentDecoder::Status::ok) {
      decoder->finish();
    }
  }
  return 0;
}
