#pragma once
// A downloaded chapter page to the WebPage the reader shows: the element that
// holds the chapter text, the chapter title and the navigation links.
#include <array>
#include <cstdint>
#include <string_view>

#include "html/document.h"
#include "url/url.h"
#include "web/links.h"
#include "web/web_page.h"

namespace sornel::web {

struct ContentCandidate {
  std::string_view selector;
  std::int64_t base_score;
};

// Tried in this order; the base score follows from the selector: 600 for the
// generic landmarks, 1400 for names with "content" or "reader", 0 for body.
inline constexpr std::array<ContentCandidate, 15> kContentCandidates{{
    {"article", 600},
    {"main", 600},
    {"[role='main']", 600},
    {"#content", 1400},
    {".content", 1400},
    {"#chapter-content", 1400},
    {".chapter-content", 1400},
    {"#read-content", 1400},
    {".read-content", 1400},
    {".article-content", 1400},
    {".text-content", 1400},
    {".novel-content", 1400},
    {"#reader", 1400},
    {".reader", 1400},
    {"body", 0},
}};

inline constexpr std::size_t kMaxMatchesPerCandidate = 12;
inline constexpr std::uint64_t kMinBodyBytes = 40;
inline constexpr std::int64_t kParagraphScore = 90;
inline constexpr std::int64_t kLinkCharacterCost = 2;

// Never fails: what cannot be found is "" (the title then "网页正文").
WebPage extract_page(const url::URL& final_url, std::string_view page_text);
// The same over a page already parsed.
WebPage extract_page(const url::URL& final_url, const html::Document& document);

// The five navigation links, the address and the host of a page, from its links.
void set_page_links(WebPage& page, const std::vector<PageLink>& links, const url::URL& final_url);

}  // namespace sornel::web
