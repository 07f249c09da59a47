// extract_page and extract_catalog against the obvious way of computing the
// same records (every candidate's text and links gathered on their own, every
// link kept), over generated pages full of near misses: nested candidates,
// text around the forty-byte threshold, repeated and unusable addresses,
// navigation words among chapter titles.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "text/unicode.h"
#include "url/url.h"
#include "web/catalog.h"
#include "web/chapter_title.h"
#include "web/element_text.h"
#include "web/extract_page.h"
#include "web/links.h"
#include "web/page_document.h"
#include "web/words.h"

namespace sornel::web {
namespace {

// Takes every anchor with an href in document order, resolves it against the page address, and
// keeps duplicates. It skips targets that fail to parse, that use a scheme other than http or
// https, or whose href exceeds kMaxLinkBytes. Each link's text is the anchor's full element_text.
std::vector<PageLink> reference_links(const html::Document& document, const url::URL& base) {
  std::vector<PageLink> links;
  for (const html::Element& anchor : document.select("a[href]")) {
    auto target = url::parse(anchor.attribute("href").value_or(""), &base);
    if (!target || (target->scheme() != "http" && target->scheme() != "https")) continue;
    if (target->href().size() > kMaxLinkBytes) continue;
    links.push_back(PageLink{element_text(anchor), target->href()});
  }
  return links;
}

// Scores count Unicode scalar values, and a signed type lets link costs take a score below zero.
std::int64_t characters(const std::string& text) { return static_cast<std::int64_t>(scalar_count(text)); }

// Recomputes the page record by scoring every candidate match on its own, with fresh element_text
// calls and selections.
WebPage reference_page(const url::URL& base, const std::string& html) {
  const html::Document document = parse_page(html);
  std::optional<std::string> best_text;
  std::int64_t best_score = 0;
  for (const ContentCandidate& candidate : kContentCandidates) {
    std::vector<html::Element> matches = document.select(candidate.selector);
    // Only the first kMaxMatchesPerCandidate matches of each selector, in document order, are
    // scored.
    if (matches.size() > kMaxMatchesPerCandidate)
      matches.erase(matches.begin() + kMaxMatchesPerCandidate, matches.end());
    for (const html::Element& match : matches) {
      std::string text = element_text(match);
      // Text below kMinBodyBytes bytes rules a match out before it is scored.
      if (text.size() < kMinBodyBytes) continue;
      std::int64_t link_characters = 0;
      // When the match is itself an anchor or a p, selecting within it includes it, which the page
      // tests' a and p candidate rows depend on.
      for (const html::Element& anchor : match.select("a"))
        link_characters += characters(element_text(anchor));
      const std::int64_t score = candidate.base_score + characters(text) +
                                 kParagraphScore * static_cast<std::int64_t>(match.select("p").size()) -
                                 kLinkCharacterCost * link_characters;
      // Only a strictly higher score replaces the best, so ties keep the earlier selector and the
      // earlier match. The empty optional lets the first qualifying match win whatever its score.
      if (!best_text || score > best_score) {
        best_text = text;
        best_score = score;
      }
    }
  }
  WebPage page;
  page.text = best_text.value_or("");
  page.title = first_text(document, {"h1", "article h2", "main h2", "title"});
  if (page.title.empty()) page.title = kDefaultTitle;
  // The title is removed while still uncut, so a title longer than kMaxTitle still matches the
  // start of the text.
  if (page.text.starts_with(page.title)) {
    page.text = std::string(trim_white_space(std::string_view(page.text).substr(page.title.size())));
  }
  page.title = text::shorten(page.title, kMaxTitle);
  const std::vector<PageLink> links = reference_links(document, base);
  // Each navigation address is find_link over the same link list with its own keyword set.
  page.next_page_url = find_link(links, kNextPageKeywords);
  page.previous_page_url = find_link(links, kPreviousPageKeywords);
  page.next_chapter_url = find_link(links, kNextChapterKeywords);
  page.previous_chapter_url = find_link(links, kPreviousChapterKeywords);
  page.catalog_url = find_catalog_link(links);
  page.url = base.href();
  page.host = base.hostname();
  return page;
}

// Keeps links whose trimmed text passes is_chapter_title, and only the first link for each
// address. The stored chapter title is the untrimmed link text cut to kMaxChapterTitle scalar
// values. The catalog title comes from the first h1 or title, with no default.
Catalog reference_catalog(const url::URL& base, const std::string& html) {
  const html::Document document = parse_page(html);
  Catalog catalog;
  std::unordered_set<std::string> seen;
  for (const PageLink& link : reference_links(document, base)) {
    if (!is_chapter_title(trim_white_space(link.text)) || !seen.insert(link.url).second) continue;
    catalog.chapters.push_back(
        CatalogEntry{std::string(text::truncate_to_scalar_values(link.text, kMaxChapterTitle)), link.url});
  }
  catalog.title = text::shorten(first_text(document, {"h1", "title"}), kMaxTitle);
  catalog.url = base.href();
  return catalog;
}

// Deterministic pages from a seed.
class PageMaker {
 public:
  // The same seed always gives the same page, so the seed in a failure message reproduces it.
  explicit PageMaker(std::uint32_t seed) : state_(seed) {}

  // Four pages in five get a head with a title and an unclosed body; the rest are bare fragments.
  std::string page() {
    std::string out;
    if (pick(5) != 0) out += "<html><head><title>" + pick_of(kTexts) + "</title></head><body>";
    const int blocks = 1 + pick(4);
    for (int i = 0; i < blocks; ++i) out += content(0);
    return out;
  }

 private:
  // Besides landmarks, anchors and headings, the list holds br, svg, template and noscript, which
  // HTML parsing handles apart from ordinary elements.
  static constexpr const char* kTags[] = {"div", "p",  "span", "article",  "main", "section",
                                          "a",   "br", "h1",   "h2",       "td",   "ul",
                                          "li",  "dd", "svg",  "template", "b",    "noscript"};
  // Exact candidate classes sit beside near misses: a capitalised name, content as a second class,
  // and padding blanks.
  static constexpr const char* kClasses[] = {
      "content",       "chapter-content", "read-content", "article-content", "text-content",
      "novel-content", "reader",          "Content",      "x content",       "nav",
      " content "};
  static constexpr const char* kIds[] = {"content", "chapter-content", "read-content",
                                         "reader",  "Content",         "x"};
  // Chapter-like titles in several forms, plain and decorated navigation words, whitespace only,
  // entities, and a 20-character run.
  static constexpr const char* kTexts[] = {"第一章 开始",
                                           "第 12 节",
                                           "Chapter 3 The End",
                                           "chapter  7",
                                           "下一页",
                                           "上一章",
                                           "目录",
                                           "章节目录",
                                           "TABLE OF CONTENTS",
                                           "正文",
                                           "　　他说：“好。”",
                                           "hello world",
                                           "\n\n  ",
                                           "&amp;&lt;",
                                           "&nbsp;",
                                           "第十二回 风",
                                           "next page",
                                           "Prev Page",
                                           "返回书页",
                                           "»下一章»",
                                           "【下一页】",
                                           "二十个汉字二十个汉字二十个汉字二十个汉字",
                                           "第二章\n换行",
                                           "short",
                                           "下一章",
                                           "Next Chapter"};
  // Relative, absolute and fragment-only addresses, a repeat that differs only in its fragment,
  // and non-http schemes. There is also one with a blank, a bad percent escape and an empty one,
  // so some are dropped and others resolve.
  static constexpr const char* kAddresses[] = {
      "/c/1.html",
      "/c/2.html",
      "/c/2.html#x",
      "c/3.html",
      "http://x.example/1",
      "javascript:void(0)",
      "#top",
      "mailto:a@b",
      "../up/",
      "https://y.example/a b",
      "%zz",
      "",
  };

  int pick(int n) {
    // A linear congruential step that wraps at 32 bits. The result uses bits 16 and up, whose
    // period is longer than that of the low bits, reduced into [0, n).
    state_ = state_ * 1103515245 + 12345;
    return static_cast<int>((state_ >> 16) % static_cast<std::uint32_t>(n));
  }
  template <typename T, std::size_t N>
  std::string pick_of(const T (&items)[N]) {
    return items[pick(static_cast<int>(N))];
  }

  // Produces one to five parts. Past depth 6 every part is plain text, which bounds the recursion;
  // before that, a part is text one time in three.
  std::string content(int depth) {
    std::string out;
    const int parts = 1 + pick(5);
    for (int i = 0; i < parts; ++i) {
      if (depth > 6 || pick(3) == 0) {
        out += pick_of(kTexts);
        continue;
      }
      const std::string tag = pick_of(kTags);
      std::string attributes;
      if (pick(5) < 2) attributes += " class=\"" + pick_of(kClasses) + "\"";
      if (pick(5) == 0) attributes += " id=\"" + pick_of(kIds) + "\"";
      if (pick(10) == 0) attributes += pick(2) == 0 ? " role='main'" : " role=Main";
      // Anchors get an href nine times in ten, and the others fall outside the a[href] selection.
      if (tag == "a" && pick(10) != 0) attributes += " href=\"" + pick_of(kAddresses) + "\"";
      if (tag == "br") {
        out += "<br>";
      } else if (pick(10) == 0) {
        // One element in ten is left unclosed, so the parser decides where it ends.
        out += "<" + tag + attributes + ">" + content(depth + 1);  // left open
      } else {
        out += "<" + tag + attributes + ">" + content(depth + 1) + "</" + tag + ">";
      }
    }
    return out;
  }

  std::uint32_t state_;
};

TEST(ExtractionReference, PagesAndCatalogsMatchTheObviousComputation) {
  const url::URL base = *url::parse("https://book.example.com/b/1/2.html");
  int with_text = 0, with_chapters = 0;
  // The page and catalog for each of 300 seeds are compared whole against the reference records,
  // and any failure message carries the seed and the source.
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const std::string html = PageMaker(seed).page();
    const WebPage page = extract_page(base, html);
    EXPECT_EQ(page, reference_page(base, html)) << "seed " << seed << ": " << html;
    const Catalog catalog = extract_catalog(base, html);
    EXPECT_EQ(catalog, reference_catalog(base, html)) << "seed " << seed << ": " << html;
    with_text += !page.text.empty();
    with_chapters += !catalog.chapters.empty();
  }
  // The pages reach both outcomes often enough to mean something.
  EXPECT_GT(with_text, 75);
  EXPECT_GT(with_chapters, 75);
}

}  // namespace
}  // namespace sornel::web
