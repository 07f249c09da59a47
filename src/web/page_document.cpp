/*
 * Parses page text with NUL bytes removed and scripting enabled. parse_page parses with no element
 * cap. parse_downloaded_page caps the tree at kMaxPageElements and holds a BigPageTurn, which it
 * returns together with the text and the tree.
 */
#include "web/page_document.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sornel::web {

namespace {

html::Document parse_without_nul(std::string_view page_text, std::size_t max_elements) {
  // With no NUL present, the text is parsed directly without a copy.
  if (page_text.find('\0') == std::string_view::npos) {
    return html::Document::parse(page_text, html::Scripting::enabled, max_elements);
  }
  std::string without_nul;
  without_nul.reserve(page_text.size());
  std::copy_if(page_text.begin(), page_text.end(), std::back_inserter(without_nul), [](char c) { return c != '\0'; });
  return html::Document::parse(without_nul, html::Scripting::enabled, max_elements);
}

}  // namespace

html::Document parse_page(std::string_view page_text) {
  return parse_without_nul(page_text, std::numeric_limits<std::size_t>::max());
}

ParsedPage parse_downloaded_page(std::string&& page_text) {
  // The turn is taken from the text's size before parsing starts.
  BigPageTurn turn(page_text.size());
  html::Document document = parse_without_nul(page_text, kMaxPageElements);
  // Moved in so that the tree, then the text, then the turn are destroyed in that order.
  return ParsedPage(std::move(turn), std::move(page_text), std::move(document));
}

}  // namespace sornel::web
