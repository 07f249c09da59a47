#include "web/smart/smart_page.h"

#include <algorithm>

#include "text/utf8.h"
#include "web/element_text.h"
#include "web/extract_page.h"
#include "web/links.h"
#include "web/page_document.h"
#include "web/smart/chapter_heading.h"
#include "web/smart/chapter_number.h"
#include "web/smart/content_block.h"
#include "web/smart/furniture.h"
#include "web/smart/learnt_lines.h"
#include "web/smart/mojibake.h"
#include "web/smart/multi_page.h"
#include "web/smart/prose_edges.h"
#include "web/smart/site_names.h"
#include "web/smart/smart_catalog.h"
#include "web/smart/visible_tree.h"
#include "web/words.h"

namespace sornel::web::smart {

namespace {

// Headings and title elements longer than this are not titles.
constexpr std::size_t kMaxTitleCharacters = 100;
// Only this many lines at the top may repeat the title.
constexpr std::size_t kTitleLines = 3;
// A heading this short without a blank is a number without a name.
constexpr std::size_t kNumberOnlyCharacters = 8;

bool names_title(const html::Element& element) {
  for (std::string_view value : {element.id(), element.attribute("class").value_or("")}) {
    // "chapter-name", "chapter_title" and "ChapterName" alike.
    std::string lower;
    for (char c : value.substr(0, 200)) {
      if (c != '-' && c != '_') lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (lower.find("title") != std::string::npos || lower.find("chaptername") != std::string::npos) return true;
  }
  return false;
}

std::string single_line(const html::Element& element) {
  std::string text = element_text(element);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return std::string(trim_white_space(text));
}

// Whether a heading is its number alone ("第１章", "Chapter 1").
bool number_only(std::string_view text) {
  const std::size_t characters = scalar_count(text);
  return characters <= kNumberOnlyCharacters && text.find(' ') == std::string_view::npos;
}

struct Heading {
  std::uint32_t position;
  std::string text;
  bool element_heading;  // h1-h6, else an element named as a title
};

// A heading that starts with a link (to the book) before the chapter's own
// heading: the chapter's heading.
std::string without_book_link(const VisibleTree& tree, std::uint32_t heading, std::string text) {
  const auto& nodes = tree.nodes();
  for (std::uint32_t i = heading + 1; i < nodes[heading].end; ++i) {
    if (nodes[i].role != Role::link) continue;
    const std::string link = single_line(nodes[i].element);
    if (link.empty() || !text.starts_with(link)) return text;
    const std::string_view rest = trim_white_space(std::string_view(text).substr(link.size()));
    if (rest.empty() || !is_chapter_heading(rest) || is_chapter_heading(link)) return text;
    return std::string(rest);
  }
  return text;
}

// Of the headings with the same numbers as `chosen` (other elements, the
// document title's chapter part), the full one when `chosen` is its number
// alone, or `chosen` with its volume before it.
std::string fuller_heading(const std::string& chosen, const std::vector<Heading>& headings, const std::string& title) {
  const ChapterNumber number = chapter_number(chosen);
  const bool bare = number_only(chosen);
  std::string best = chosen;
  const auto consider = [&](const std::string& other) {
    if (other.size() <= best.size() || scalar_count(other) > kMaxHeadingCharacters) return;
    const ChapterNumber theirs = chapter_number(other);
    if (theirs.chapter != number.chapter || (number.volume && theirs.volume != number.volume)) return;
    if (bare || (other.ends_with(chosen) && chapter_number(other.substr(0, other.size() - chosen.size())).volume)) {
      best = other;
    }
  };
  for (const Heading& heading : headings) consider(heading.text);
  consider(title);
  return best;
}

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
    if (heading) text = without_book_link(tree, i, std::move(text));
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
  const std::string title = chapter_title_from(first_text(document, {"title"}));
  // The nearest heading that reads as a chapter's; a volume line only names the volume.
  const Heading* chosen = nullptr;
  const Heading* volume_line = nullptr;
  for (const Heading& heading : headings) {
    if (!is_chapter_heading(heading.text)) continue;
    const ChapterNumber number = chapter_number(heading.text);
    if (number.volume && !number.chapter) {
      if (volume_line == nullptr) volume_line = &heading;
      continue;
    }
    chosen = &heading;
    break;
  }
  if (chosen != nullptr) return fuller_heading(chosen->text, headings, title);
  if (is_chapter_heading(title)) return title;
  if (volume_line != nullptr) return volume_line->text;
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

SmartPage extract_page_smart(const url::URL& final_url, std::string_view page_text, LearntLines* learnt) {
  const std::optional<std::string> repaired = repair_mojibake(page_text);
  return extract_page_smart(final_url, parse_page(repaired ? *repaired : page_text), learnt);
}

SmartPage extract_page_smart(const url::URL& final_url, const html::Document& document, LearntLines* learnt) {
  const VisibleTree tree(document);
  const std::optional<std::uint32_t> block = choose_content_block(tree);
  const std::vector<PageLink> links = collect_links(document, final_url);

  SmartPage smart;
  WebPage& page = smart.page;
  page.title = choose_title(document, tree, block);
  if (page.title.empty()) page.title = kDefaultTitle;

  bool continues = false;
  std::vector<BlockLine> kept;
  if (block) {
    for (BlockLine& line : block_lines(tree, *block)) {
      const LineSigns signs = read_line(line.text);
      if (signs.mark && signs.mark->page < signs.mark->count) continues = true;
      if (signs.continues) continues = true;
      if (signs.furniture) continue;
      // A line of links (navigation, tags, a link list) is not prose.
      if (line.link_characters * 2 >= line.characters) continue;
      kept.push_back(std::move(line));
    }
    trim_prose_edges(kept, tree, site_names(final_url, first_text(document, {"title"}), links));
  }
  std::vector<std::string> lines;
  lines.reserve(kept.size());
  for (BlockLine& line : kept) lines.push_back(std::move(line.text));
  std::size_t skip = 0;
  while (skip < lines.size() && skip < kTitleLines && repeats_title(lines[skip], page.title)) ++skip;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(skip));
  if (learnt != nullptr) {
    const std::string host = final_url.host();
    learnt->learn(host, lines);
    lines = without_recurring_edges(*learnt, host, std::move(lines));
  }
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
