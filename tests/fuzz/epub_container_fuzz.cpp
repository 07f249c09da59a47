// An EPUB's container and what is read from it. Input that starts like a
// ZIP goes through the whole book (directory and sizes, the container,
// package, navigation and content documents, the chapter split); anything
// else is read as each of those documents, which inside a ZIP the fuzzer
// could hardly reach past the checksums.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "epub/container.h"
#include "epub/content_document.h"
#include "epub/epub_book.h"
#include "epub/markup.h"
#include "epub/navigation.h"
#include "epub/package_document.h"
#include "epub/xhtml_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sornel::epub;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.starts_with("PK")) {
    auto container = Container::open_memory(bytes);
    if (!container) return 0;
    // The smart view on odd sizes, so both splits get their share.
    auto book = read_epub_book(*container, "fuzz.epub", size % 2 == 1);
    if (book) {
      for (std::size_t i = 0; i < book->book.chapters.size(); ++i) (void)sornel::local::chapter_text(book->book, i);
    }
    // A chapter had ahead, then the rest.
    auto reading = EpubReading::start_in(*container, size % 2 == 0);
    if (reading) {
      (void)(*reading)->chapter_ahead(size % 3);
      (void)(*reading)->finish("fuzz.epub");
    }
    return 0;
  }
  const std::string text(bytes);
  (void)parse_container_document(text);
  (void)parse_package_document(text, "OEBPS/content.opf");
  (void)parse_nav_document(text, "OEBPS/nav.xhtml");
  (void)parse_ncx_document(text, "OEBPS/toc.ncx");
  (void)parse_encryption_document(text);
  (void)resolve_reference("OEBPS/Text/a.xhtml", bytes.substr(0, 200));
  std::string out;
  Anchors anchors{{"a", kNotFound}, {"c1", kNotFound}};
  std::vector<HeadingSpan> headings;
  append_content_lines(parse_xml_document(text), out, anchors, headings);
  for (const auto& heading : headings) {
    if (heading.begin > heading.end || heading.end > out.size()) __builtin_trap();
  }
  // Where the stream reads a document at all, it reads the tree's lines.
  std::string streamed;
  Anchors streamed_anchors{{"a", kNotFound}, {"c1", kNotFound}};
  std::vector<HeadingSpan> streamed_headings;
  if (append_streamed_lines(decode_document(text), streamed, streamed_anchors, streamed_headings)) {
    if (streamed != out || streamed_anchors != anchors || streamed_headings.size() != headings.size()) __builtin_trap();
    for (std::size_t i = 0; i < headings.size(); ++i) {
      if (streamed_headings[i].begin != headings[i].begin || streamed_headings[i].end != headings[i].end) __builtin_trap();
    }
  }
  return 0;
}
