#include "web/page_document.h"

#include <algorithm>
#include <string>

namespace sornel::web {

html::Document parse_page(std::string_view page_text) {
  if (page_text.find('\0') == std::string_view::npos) return html::Document::parse(page_text);
  std::string without_nul;
  without_nul.reserve(page_text.size());
  std::copy_if(page_text.begin(), page_text.end(), std::back_inserter(without_nul), [](char c) { return c != '\0'; });
  return html::Document::parse(without_nul);
}

}  // namespace sornel::web
