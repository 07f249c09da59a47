// The URL parser on arbitrary bytes: no crash, no undefined behaviour, and
// the serialization of every result parses back to the same record (the
// standard's idempotence). The first line may name a base.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "url/url.h"
#include "url/urlencoded.h"

namespace {

void check_idempotent(const sornel::url::URL& url) {
  const std::string href = url.href();
  const std::optional<sornel::url::URL> again = sornel::url::parse(href);
  if (!again || *again != url || again->href() != href) {
    std::fprintf(stderr, "not idempotent: %s -> %s\n", href.c_str(),
                 again ? again->href().c_str() : "failure");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const std::optional<sornel::url::URL> url = sornel::url::parse(bytes)) check_idempotent(*url);

  const std::size_t newline = bytes.find('\n');
  if (newline != std::string_view::npos) {
    if (const std::optional<sornel::url::URL> base = sornel::url::parse(bytes.substr(0, newline))) {
      check_idempotent(*base);
      if (const std::optional<sornel::url::URL> url = sornel::url::parse(bytes.substr(newline + 1), &*base)) {
        check_idempotent(*url);
      }
    }
  }
  static const std::optional<sornel::url::URL> kBases[] = {
      sornel::url::parse("https://www.example.com/book/12/345.html?id=7#top"),
      sornel::url::parse("file:///C:/novels/a.txt"),
      sornel::url::parse("sc://h/a/b"),
  };
  for (const auto& base : kBases) {
    if (const std::optional<sornel::url::URL> url = sornel::url::parse(bytes, &*base)) check_idempotent(*url);
  }

  // Form encoding: serialize(parse(x)) parses to the same list.
  const sornel::url::NameValueList tuples = sornel::url::parse_urlencoded(bytes);
  if (sornel::url::parse_urlencoded(sornel::url::serialize_urlencoded(tuples)) != tuples) {
    std::fputs("form-urlencoded round trip differs\n", stderr);
    std::abort();
  }
  return 0;
}
