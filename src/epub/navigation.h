#pragma once
// The book's own contents: the EPUB 3 navigation document's toc nav, or the
// EPUB 2 NCX's navMap, nested entries flattened in reading order.
#include <string>
#include <string_view>
#include <vector>

#include "epub/package_document.h"

namespace sornel::epub {

struct NavEntry {
  std::string title;  // whitespace runs as one blank, trimmed; may be empty
  Reference target;
};

// The links of the nav whose epub:type lists "toc" (else the first nav).
std::vector<NavEntry> parse_nav_document(std::string bytes, std::string_view path);

// The navPoints of the navMap, each with its label and content.
std::vector<NavEntry> parse_ncx_document(std::string bytes, std::string_view path);

}  // namespace sornel::epub
