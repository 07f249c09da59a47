/*
 * Turns a book's navigation documents into a flat list of titled targets. Both parsers go through
 * parse_xml_document and take the matching elements in document order. Each link is resolved with
 * resolve_reference against the navigation document's own path, and links that resolve to nothing
 * are dropped; labels come from label_of.
 */
#include "epub/navigation.h"

#include "epub/markup.h"
#include "html/document.h"

namespace sornel::epub {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The element's text as one line.
std::string label_of(const html::Element& element) {
  // Whitespace runs become one space, and none is added before the first character or after the
  // last: "  Chapter\n 1 " gives "Chapter 1". Text pieces with no whitespace between them are
  // joined directly.
  std::string label;
  bool blank = false;
  for (const std::string_view piece : element.descendant_texts()) {
    for (const char c : piece) {
      if (is_space(c)) {
        blank = true;
        continue;
      }
      if (blank && !label.empty()) label += ' ';
      blank = false;
      label += c;
    }
  }
  return label;
}

// Matches whole whitespace-separated tokens, case-sensitively: "toc landmarks" lists it, "tocs"
// does not.
bool lists_toc(std::string_view types) {
  std::size_t at = 0;
  while (at < types.size()) {
    while (at < types.size() && is_space(types[at])) ++at;
    std::size_t end = at;
    while (end < types.size() && !is_space(types[end])) ++end;
    if (types.substr(at, end - at) == "toc") return true;
    at = end;
  }
  return false;
}

}  // namespace

std::vector<NavEntry> parse_nav_document(std::string bytes, std::string_view path) {
  const html::Document document = parse_xml_document(std::move(bytes));
  const auto navs = document.select("nav");
  std::optional<html::Element> toc;
  for (const auto& nav : navs) {
    // Prefixes are not stripped for this document, so the attribute keeps its written name
    // "epub:type".
    if (lists_toc(nav.attribute("epub:type").value_or("")) || lists_toc(nav.attribute("type").value_or(""))) {
      toc = nav;
      break;
    }
  }
  if (!toc && !navs.empty()) toc = navs.front();
  std::vector<NavEntry> entries;
  if (!toc) return entries;
  // Document order is the nesting flattened.
  for (const auto& link : toc->select("a")) {
    const auto href = link.attribute("href");
    if (!href) continue;
    auto target = resolve_reference(path, *href);
    if (!target) continue;
    entries.push_back({label_of(link), std::move(*target)});
  }
  return entries;
}

std::vector<NavEntry> parse_ncx_document(std::string bytes, std::string_view path) {
  // Prefixes are stripped and the parser's element names are lowercase, so "ncx:navPoint" is found
  // as "navpoint".
  const html::Document document = parse_xml_document(std::move(bytes), true);
  std::vector<NavEntry> entries;
  const auto map = document.select_first("navmap");
  if (!map) return entries;
  for (const auto& point : map->select("navpoint")) {
    // A point's own label and content come before its children.
    const auto content = point.select_first("content");
    if (!content) continue;
    // A content element with no src resolves as an empty reference, which names the NCX itself.
    auto target = resolve_reference(path, content->attribute("src").value_or(""));
    if (!target) continue;
    const auto label = point.select_first("navlabel");
    // A point with no navLabel gets an empty title.
    entries.push_back({label ? label_of(*label) : std::string(), std::move(*target)});
  }
  return entries;
}

}  // namespace sornel::epub
