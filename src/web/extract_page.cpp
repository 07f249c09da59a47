#include "web/extract_page.h"

#include <optional>
#include <vector>

#include "html/document.h"
#include "web/element_text.h"
#include "web/links.h"
#include "web/text_index.h"
#include "web/page_document.h"

namespace sornel::web {

namespace {

// The element that holds the chapter text, by score; "" when no candidate has enough text.
std::string choose_body_text(const html::Document& document, const TextIndex& index) {
  std::vector<std::int64_t> paragraphs(index.element_count(), 0);
  for (std::size_t position : index.positions(document.select("p"))) paragraphs[position] = 1;
  std::vector<std::int64_t> link_characters(index.element_count(), 0);
  for (std::size_t position : index.positions(document.select("a"))) {
    link_characters[position] = static_cast<std::int64_t>(index.text_characters(position));
  }
  const auto paragraphs_in = index.subtree_sums(paragraphs);
  const auto link_characters_in = index.subtree_sums(link_characters);

  std::optional<std::size_t> best;
  std::int64_t best_score = 0;
  for (const ContentCandidate& candidate : kContentCandidates) {
    std::vector<html::Element> matches = document.select(candidate.selector);
    if (matches.size() > kMaxMatchesPerCandidate)
      matches.erase(matches.begin() + kMaxMatchesPerCandidate, matches.end());
    for (std::size_t position : index.positions(matches)) {
      if (index.text_bytes(position) < kMinBodyBytes) continue;
      std::int64_t score = candidate.base_score + static_cast<std::int64_t>(index.text_characters(position)) +
                           kParagraphScore * paragraphs_in(position) -
                           kLinkCharacterCost * link_characters_in(position);
      // Ties keep the earlier candidate.
      if (!best || score > best_score) {
        best = position;
        best_score = score;
      }
    }
  }
  return best ? index.text(*best) : std::string();
}

}  // namespace

WebPage extract_page(const url::URL& final_url, std::string_view page_text) {
  const html::Document document = parse_page(page_text);
  const TextIndex index(document);

  WebPage page;
  page.text = choose_body_text(document, index);
  page.title = first_text(document, {"h1", "article h2", "main h2", "title"});
  if (page.title.empty()) page.title = kDefaultTitle;
  if (page.text.size() >= page.title.size() && page.text.starts_with(page.title)) {
    page.text = std::string(trim_white_space(std::string_view(page.text).substr(page.title.size())));
  }

  const std::vector<PageLink> links = collect_links(document, final_url);
  page.next_page_url = find_link(links, kNextPageKeywords);
  page.previous_page_url = find_link(links, kPreviousPageKeywords);
  page.next_chapter_url = find_link(links, kNextChapterKeywords);
  page.previous_chapter_url = find_link(links, kPreviousChapterKeywords);
  page.catalog_url = find_catalog_link(links);

  page.url = final_url.href();
  page.host = final_url.hostname();
  return page;
}

}  // namespace sornel::web
