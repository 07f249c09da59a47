#include "web/smart/smart_page.h"

#include <algorithm>

#include "text/utf8.h"
#include "web/element_text.h"
#include "web/extract_page.h"
#include "web/links.h"
#include "web/page_document.h"
#include "web/smart/chapter_heading.h"
#include "web/smart/content_block.h"
#include "web/smart/furniture.h"
#include "web/smart/mojibake.h"
#include "web/smart/multi_page.h"
#include "web/smart/smart_catalog.h"
#include "web/smart/visible_tree.h"
#include "web/words.h"

namespace sornel::web::smart {

namespace {

// Headings and title elements longer than this are not titles.
constexpr std::size_t kMaxTitleCharacters = 100;
// Only this many lines at the top may repeat the title.
constexpr std::size_t kTitleLines = 3;

bool names_title(const html::Element& element) {
  for (std::string_view value : {element.id(), element.attribute("class").value_or("")}) {
    std::string lower(value.substr(0, 200));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower.find("title") != std::string::npos || lower.find("chaptername") != std::string::npos) return true;
  }
  return false;
}

std::string single_line(const html::Element& element) {
  std::string text = element_text(element);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return std::string(trim_white_space(text));
}

struct Heading {
  std::uint32_t position;
  std::string text;
  bool element_heading;  // h1-h6, else an element named as a title
};

// The chapter heading: a heading element standing with the block (the last
// before it, or the first inside it) that reads as a chapter heading; else
// the document title's chapter part; else the nearest heading; else the title.
std::string choose_title(const html::Document& document, const VisibleTree& tree, std::optional<std::uint32_t> block) {
  const auto& nodes = tree.nodes();
  std::vector<Heading> headings;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    const bool heading = nodes[i].heading >= 1 && nodes[i].heading <= 3;
    if (!heading && (nodes[i].role != Role::block || !names_title(nodes[i].element))) continue;
    std::string text = single_line(nodes[i].element);
    if (text.empty() || scalar_count(text) > kMaxTitleCharacters) continue;
    if (!heading) text = chapter_title_from(text);
    headings.push_back(Heading{i, std::move(text), heading});
    i = heading ? nodes[i].end - 1 : i;  // nothing inside a heading is another
  }
  // Nearest to the block first: the last one before it, then those inside it, then after.
  const std::uint32_t anchor = block ? *block : 0;
  std::stable_sort(headings.begin(), headings.end(), [&](const Heading& a, const Heading& b) {
    auto rank = [&](const Heading& h) -> std::int64_t {
      if (h.position <= anchor) return static_cast<std::int64_t>(anchor - h.position);
      return static_cast<std::int64_t>(h.position - anchor) + static_cast<std::int64_t>(nodes.size());
    };
    return rank(a) < rank(b);
  });
  for (const Heading& heading : headings) {
    if (is_chapter_heading(heading.text)) return heading.text;
  }
  const std::string title = chapter_title_from(first_text(document, {"title"}));
  if (is_chapter_heading(title)) return title;
  for (const Heading& heading : headings) {
    if (heading.element_heading) return heading.text;
  }
  return title;
}

bool repeats_title(std::string_view line, std::string_view title) {
  if (title.empty() || line.empty()) return false;
  if (scalar_count(line) > scalar_count(title) + kMaxHeadingCharacters) return false;
  return line.find(title) != std::string_view::npos || title.find(line) != std::string_view::npos;
}

}  // namespace

nlohmann::ordered_json to_json(const SmartPage& page) {
  nlohmann::ordered_json json = web::to_json(page.page);
  if (page.catalog) json["catalog"] = web::to_json(*page.catalog);
  return json;
}

ParsedPage parse_page_smart(std::string&& page_text) {
  if (std::optional<std::string> repaired = repair_mojibake(page_text)) page_text = std::move(*repaired);
  return parse_downloaded_page(std::move(page_text));
}

SmartPage extract_page_smart(const url::URL& final_url, std::string_view page_text) {
  const std::optional<std::string> repaired = repair_mojibake(page_text);
  return extract_page_smart(final_url, parse_page(repaired ? *repaired : page_text));
}

SmartPage extract_page_smart(const url::URL& final_url, const html::Document& document) {
  const VisibleTree tree(document);
  const std::optional<std::uint32_t> block = choose_content_block(tree);

  SmartPage smart;
  WebPage& page = smart.page;
  page.title = choose_title(document, tree, block);
  if (page.title.empty()) page.title = kDefaultTitle;

  bool continues = false;
  std::vector<std::string> lines;
  if (block) {
    for (BlockLine& line : block_lines(tree, *block)) {
      const LineSigns signs = read_line(line.text);
      if (signs.mark && signs.mark->page < signs.mark->count) continues = true;
      if (signs.continues) continues = true;
      if (signs.furniture) continue;
      // A line of links (navigation, tags, a link list) is not prose.
      if (line.link_characters * 2 >= line.characters) continue;
      lines.push_back(std::move(line.text));
    }
  }
  std::size_t skip = 0;
  while (skip < lines.size() && skip < kTitleLines && repeats_title(lines[skip], page.title)) ++skip;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(skip));
  if (lines.size() == 1) {
    page.text = std::move(lines.front());  // a chapter may be one line of megabytes
  } else {
    std::size_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size() + 1;
    page.text.reserve(bytes);
    for (const std::string& line : lines) {
      if (!page.text.empty()) page.text += '\n';
      page.text += line;
    }
  }
  // NOTE: the parser can cut a text node mid-character on pages with NUL bytes.
  if (!text::is_valid_utf8(page.text)) page.text = text::decode_utf8(page.text);
  if (!text::is_valid_utf8(page.title)) page.title = text::decode_utf8(page.title);

  const std::vector<PageLink> links = collect_links(document, final_url);
  set_page_links(page, links, final_url);
  page.nesting_too_deep = document.depth_limit_reached();

  // Many chapter entries, little prose and no way on to another chapter: the address is a catalog.
  const bool chapter_navigation = !page.next_chapter_url.empty() || !page.previous_chapter_url.empty();
  if (links.size() >= kMinCatalogEntries && !chapter_navigation && sentence_marks(page.text) < kMaxCatalogMarks) {
    Catalog catalog = extract_catalog_smart(document, tree, final_url, links);
    const std::size_t entries = catalog.chapters.size();
    if (entries >= kMinCatalogEntries && scalar_count(page.text) < entries * kCatalogProsePerEntry) {
      smart.catalog = std::move(catalog);
    }
  }

  smart.continuation_url = continuation_url(page, continues);
  return smart;
}

}  // namespace sornel::web::smart
