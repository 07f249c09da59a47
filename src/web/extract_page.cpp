/*
 * Turns a parsed page into a WebPage. choose_body_text scores candidate container elements through
 * one TextIndex built over the document, first_text picks the title, a copy of the title at the
 * start of the body is cut off, and set_page_links fills the navigation links and the address. The
 * scoring selectors are parsed once per thread and reused. Their order must stay
 * kContentCandidates first, then "p", then "a", because choose_body_text finds them by position.
 */
#include "web/extract_page.h"

#include <array>
#include <optional>
#include <vector>

#include "html/document.h"
#include "text/unicode.h"
#include "web/element_text.h"
#include "web/links.h"
#include "web/page_document.h"
#include "web/text_index.h"

namespace sornel::web {

namespace {

// Prepared once per thread: kContentCandidates' selectors, then "p" and "a".
const std::vector<html::Selector>& scoring_selectors() {
  thread_local const std::vector<html::Selector> selectors = [] {
    std::vector<html::Selector> out;
    for (const ContentCandidate& candidate : kContentCandidates) {
      out.push_back(html::Selector::parse(candidate.selector).value());
    }
    out.push_back(html::Selector::parse("p").value());
    out.push_back(html::Selector::parse("a").value());
    return out;
  }();
  return selectors;
}

// The element that holds the chapter text, by score; "" when no candidate has enough text.
// One pass over the index's elements matches every selector, where a
// selection per selector would walk the whole tree each time.
std::string choose_body_text(const TextIndex& index) {
  const std::vector<html::Selector>& selectors = scoring_selectors();
  // Position kContentCandidates.size() is "p" and the next one is "a", in the order
  // scoring_selectors appends them.
  const html::Selector& paragraph = selectors[kContentCandidates.size()];
  const html::Selector& anchor = selectors[kContentCandidates.size() + 1];
  // Each element's own value, which the index later sums over subtrees: 1 for a p element, and the
  // text characters of an a element.
  std::vector<std::int64_t> paragraphs(index.element_count(), 0);
  std::vector<std::int64_t> link_characters(index.element_count(), 0);
  std::array<std::vector<std::size_t>, kContentCandidates.size()> matches;
  for (std::size_t position = 0; position < index.element_count(); ++position) {
    const html::Element& element = index.element(position);
    if (element.matches(paragraph)) paragraphs[position] = 1;
    if (element.matches(anchor)) {
      link_characters[position] = static_cast<std::int64_t>(index.text_characters(position));
    }
    for (std::size_t c = 0; c < kContentCandidates.size(); ++c) {
      // Only the first kMaxMatchesPerCandidate (12) matches in document order are kept per
      // candidate. Checking the size first skips the match test once the list is full.
      if (matches[c].size() < kMaxMatchesPerCandidate && element.matches(selectors[c])) {
        matches[c].push_back(position);
      }
    }
  }
  // Per-element totals over each element's subtree, as the index sums them: p elements in one,
  // characters inside links in the other.
  const auto paragraphs_in = index.subtree_sums(paragraphs);
  const auto link_characters_in = index.subtree_sums(link_characters);

  // best_score is compared only once best is set, so a negative score still wins when it is the
  // only candidate left.
  std::optional<std::size_t> best;
  std::int64_t best_score = 0;
  for (std::size_t c = 0; c < kContentCandidates.size(); ++c) {
    for (std::size_t position : matches[c]) {
      // Too little text (under kMinBodyBytes, 40 bytes) rules a candidate out, so a page of only
      // tiny candidates gives "".
      if (index.text_bytes(position) < kMinBodyBytes) continue;
      std::int64_t score =
          kContentCandidates[c].base_score + static_cast<std::int64_t>(index.text_characters(position)) +
          kParagraphScore * paragraphs_in(position) - kLinkCharacterCost * link_characters_in(position);
      // Ties keep the earlier candidate.
      if (!best || score > best_score) {
        // Example: .content with 2000 characters, 10 paragraphs and 300 link characters scores
        // 1400+2000+900-600 = 3700. body with 2500 characters, 10 paragraphs and 500 link
        // characters scores 0+2500+900-1000 = 2400. .content wins.
        best = position;
        best_score = score;
      }
    }
  }
  return best ? index.text(*best) : std::string();
}

}  // namespace

// Parses through parse_page, which has no element cap, unlike the fetch path.
WebPage extract_page(const url::URL& final_url, std::string_view page_text) {
  return extract_page(final_url, parse_page(page_text));
}

WebPage extract_page(const url::URL& final_url, const html::Document& document) {
  const TextIndex index(document);

  WebPage page;
  page.text = choose_body_text(index);
  // Selectors are tried in this order, so an h1 beats the title element.
  page.title = first_text(document, {"h1", "article h2", "main h2", "title"});
  // The default title is set before the check below, so a body that starts with it loses that text
  // too.
  if (page.title.empty()) page.title = kDefaultTitle;
  // Title "第一章" with body "第一章\n正文" leaves "正文". Whitespace at both ends of the rest is trimmed as
  // well.
  if (page.text.size() >= page.title.size() && page.text.starts_with(page.title)) {
    // In place: the text may be the whole page.
    const std::string_view rest = trim_white_space(std::string_view(page.text).substr(page.title.size()));
    // rest points into page.text, so its offset comes from pointer difference. Cutting the tail
    // first keeps that offset valid for the erase of the head.
    const std::size_t start = static_cast<std::size_t>(rest.data() - page.text.data());
    page.text.resize(start + rest.size());
    page.text.erase(0, start);
  }
  // Shortened only after the comparison, so the full title is what gets matched against the body.
  page.title = text::shorten(page.title, kMaxTitle);

  set_page_links(page, collect_links(document, final_url), final_url);
  // Reports whether the parser hit its nesting depth limit.
  page.nesting_too_deep = document.depth_limit_reached();
  return page;
}

void set_page_links(WebPage& page, const std::vector<PageLink>& links, const url::URL& final_url) {
  page.next_page_url = find_link(links, kNextPageKeywords);
  page.previous_page_url = find_link(links, kPreviousPageKeywords);
  page.next_chapter_url = find_link(links, kNextChapterKeywords);
  page.previous_chapter_url = find_link(links, kPreviousChapterKeywords);
  page.catalog_url = find_catalog_link(links);
  page.url = final_url.href();
  page.host = final_url.hostname();
}

}  // namespace sornel::web
