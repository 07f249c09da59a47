#include "web/links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/document.h"
#include "url/url.h"

namespace sornel::web {
namespace {

std::vector<PageLink> links_of(const std::vector<std::string>& texts) {
  std::vector<PageLink> links;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    links.push_back(PageLink{texts[i], "https://x.example/" + std::to_string(i)});
  }
  return links;
}

std::string found_index(const std::string& url) {
  return url.empty() ? "none" : url.substr(std::string("https://x.example/").size());
}

TEST(FindLink, MatchesTrimmedTextsAgainstTheKeywords) {
  struct Case {
    const char* text;
    bool next_page;  // recognised as "下一页"/"next page"
  };
  const Case cases[] = {
      {"下一页", true},
      {"【下一页】", true},
      {"[下一页]", true},
      {"(下一页)", true},
      {"（下一页）", true},
      {"下一页 →", true},
      {"下一页 ›", true},
      {"下一页»", true},
      {">> 下一页 <<", true},
      {"】】下一页【【", true},  // the set is stripped from both ends, whatever the pairing
      {"下页", true},
      {"Next Page", true},
      {"NEXT PAGE", true},
      {"next page", true},
      {"  next page  ", true},
      {"\u3000下一页\u3000", true},  // whitespace first, then the set
      {"下一页(2/3)", false},        // only the closing parenthesis goes
      {"下一页：第三节", false},
      {"«下一页", false},  // left-pointing quotes and arrows are not in the set
      {"‹下一页", false},
      {"←下一页", false},
      {"下一页\u3000»", false},  // whitespace exposed by the set is not trimmed again
      {"next  page", false},     // element_text would have collapsed it; raw texts are compared as they are
      {"nextpage", false},
      {"ｎｅｘｔ page", false},  // no case folding beyond ASCII
      {"下一页面", false},
      {"", false},
  };
  for (const Case& c : cases) {
    auto links = links_of({c.text});
    EXPECT_EQ(!find_link(links, kNextPageKeywords).empty(), c.next_page) << c.text;
  }
}

TEST(FindLink, LeftPointingMarksBlockThePreviousPageButALessThanSignDoesNot) {
  EXPECT_EQ(found_index(find_link(links_of({"« 上一页"}), kPreviousPageKeywords)), "none");
  EXPECT_EQ(found_index(find_link(links_of({"← 上一页"}), kPreviousPageKeywords)), "none");
  EXPECT_EQ(found_index(find_link(links_of({"< 上一页"}), kPreviousPageKeywords)), "0");
  EXPECT_EQ(found_index(find_link(links_of({"Prev Page"}), kPreviousPageKeywords)), "0");
}

TEST(FindLink, TheFirstMatchingLinkInListOrderWins) {
  // Links above and below the text: the upper one.
  EXPECT_EQ(found_index(find_link(links_of({"首页", "下一页", "正文", "下一页"}), kNextPageKeywords)), "1");
  // Another keyword of the same list later on does not override.
  EXPECT_EQ(found_index(find_link(links_of({"下页", "下一页"}), kNextPageKeywords)), "0");
  EXPECT_EQ(found_index(find_link(links_of({"下一章：第三章 归来", "下一章"}), kNextChapterKeywords)), "1");
}

TEST(FindLink, EachListHasItsOwnKeywords) {
  const std::vector<std::string> texts = {"上一章", "目录", "下一章", "上一页", "下一页"};
  auto links = links_of(texts);
  EXPECT_EQ(found_index(find_link(links, kPreviousChapterKeywords)), "0");
  EXPECT_EQ(found_index(find_link(links, kNextChapterKeywords)), "2");
  EXPECT_EQ(found_index(find_link(links, kPreviousPageKeywords)), "3");
  EXPECT_EQ(found_index(find_link(links, kNextPageKeywords)), "4");
  EXPECT_EQ(found_index(find_catalog_link(links)), "1");

  struct Case {
    const char* text;
    Keywords keywords;
  };
  const Case all[] = {
      {"下一回", kNextChapterKeywords},     {"下一节", kNextChapterKeywords},
      {"下章", kNextChapterKeywords},       {"Next Chapter", kNextChapterKeywords},
      {"上一回", kPreviousChapterKeywords}, {"上一节", kPreviousChapterKeywords},
      {"上章", kPreviousChapterKeywords},   {"PREVIOUS CHAPTER", kPreviousChapterKeywords},
      {"上页", kPreviousPageKeywords},      {"previous page", kPreviousPageKeywords},
  };
  for (const Case& c : all) EXPECT_EQ(found_index(find_link(links_of({c.text}), c.keywords)), "0") << c.text;
}

TEST(FindCatalogLink, ExactKeywordFirstThenShortTextsContainingOne) {
  struct Case {
    std::vector<std::string> texts;
    const char* found;
  };
  const std::vector<Case> cases = {
      {{"目录"}, "0"},
      {{"【章节目录】"}, "0"},
      {{"返回书页"}, "0"},
      {{"» TABLE OF CONTENTS"}, "0"},
      {{"Table of Contents"}, "0"},
      {{"查看目录"}, "0"},                                               // second pass: contains a keyword
      {{"查看目录", "目录"}, "1"},                                       // an exact match anywhere beats it
      {{"Back To Table Of Contents"}, "none"},                           // 25 characters
      {{"Go to table of contents"}, "0"},                                // 23 characters
      {{"本书全部章节，点击这里查看更多精彩内容吧"}, "0"},               // 20 characters
      {{"一二三四五六七八九十一二三四五六七八九十一二三目录"}, "none"},  // 25 characters
      {{"一二三四五六七八九十一二三四五六七八九十一二目录"}, "0"},       // 24 characters
      {{"  一二三四五六七八九十一二三四五六七八九十一二目录  "}, "0"},   // trimmed first
      {{"首页", "书架"}, "none"},
      {{}, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found_index(find_catalog_link(links_of(c.texts))), c.found)
        << (c.texts.empty() ? "" : c.texts[0]);
  }
}

TEST(FindCatalogLink, SecondPassLowerCasesUnicode) {
  // "TABLE OF CONTENTS" with a Greek capital sigma before it lower-cases to the keyword.
  EXPECT_EQ(found_index(find_catalog_link(links_of({"Σ: TABLE OF CONTENTS"}))), "0");
  // 24 characters before lower-casing, 30 after: each İ becomes i and a combining dot.
  EXPECT_EQ(found_index(find_catalog_link(links_of({"İİİİİİ TABLE OF CONTENTS"}))), "none");
  EXPECT_EQ(found_index(find_catalog_link(links_of({"ΣΣΣΣΣΣ TABLE OF CONTENTS"}))), "0");
}

TEST(CollectLinks, ResolvesHrefsAgainstTheFinalAddressAndKeepsOnlyWebTargets) {
  auto base = url::parse("https://book.example.com/b/12/345.html?from=list#top");
  ASSERT_TRUE(base);
  auto document = html::Document::parse(
      "<a href='346.html'>下一章</a>"
      "<a href='javascript:void(0)'>下一页</a>"
      "<a href='mailto:a@b.example'>mail</a>"
      "<a>no href</a>"
      "<a href=''>  empty \n href </a>"
      "<a href='#'>hash</a>"
      "<a href='#c2'>frag</a>"
      "<a href='?page=2'>query</a>"
      "<a href='//cdn.example.net/x'>scheme-relative</a>"
      "<a href='/b/12/'>root</a>"
      "<a href='../'>up</a>"
      "<a href='HTTP://OTHER.example'>other</a>"
      "<a href='ftp://files.example/'>ftp</a>"
      "<a href='http://exa mple.com/'>bad</a>"
      "<a href='  346.html  '>spaces</a>"
      "<a href='346.html'>下一章</a>"
      "<svg><a href='svg.html'>svg</a></svg>");
  const std::vector<PageLink> expected = {
      {"下一章", "https://book.example.com/b/12/346.html"},
      {"empty\nhref", "https://book.example.com/b/12/345.html?from=list"},
      {"hash", "https://book.example.com/b/12/345.html?from=list#"},
      {"frag", "https://book.example.com/b/12/345.html?from=list#c2"},
      {"query", "https://book.example.com/b/12/345.html?page=2"},
      {"scheme-relative", "https://cdn.example.net/x"},
      {"root", "https://book.example.com/b/12/"},
      {"up", "https://book.example.com/b/"},
      {"other", "http://other.example/"},
      {"spaces", "https://book.example.com/b/12/346.html"},
      {"下一章", "https://book.example.com/b/12/346.html"},  // duplicates stay
  };
  auto links = collect_links(document, *base);
  // An SVG a element matches "a[href]" as well; whether it is listed is the
  // selector engine's business, so only the HTML links are checked in order.
  ASSERT_GE(links.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(links[i], expected[i]) << i;
}

TEST(CollectLinks, TargetsOverEightKibibytesAreNotLinks) {
  auto base = url::parse("http://site.example/");
  const std::string prefix = "http://site.example/";
  const struct {
    std::string href;
    bool kept;
  } cases[] = {
      {prefix + std::string(kMaxLinkBytes - prefix.size(), 'a'), true},
      {prefix + std::string(kMaxLinkBytes - prefix.size() + 1, 'a'), false},
      // Measured as serialised: three bytes for each encoded character.
      {prefix + std::string(kMaxLinkBytes / 3, ' ') + "x", false},
      {prefix + std::string(1'000'000, 'a'), false},
  };
  for (const auto& c : cases) {
    auto document = html::Document::parse("<a href='" + c.href + "'>目录</a><a href=/next>下一章</a>");
    auto links = collect_links(document, *base);
    ASSERT_EQ(links.size(), c.kept ? 2u : 1u) << c.href.size();
    EXPECT_EQ(links.back().url, "http://site.example/next");
    // The catalog link is then looked for among the links that are left.
    EXPECT_EQ(find_catalog_link(links).empty(), !c.kept) << c.href.size();
  }
}

TEST(CollectLinks, AScriptLinkIsSkippedForALaterGenuineOne) {
  auto base = url::parse("http://site.example/book/1.html");
  auto document = html::Document::parse("<a href='javascript:next()'>下一页</a><a href='#'>下一页</a>");
  auto links = collect_links(document, *base);
  EXPECT_EQ(find_link(links, kNextPageKeywords), "http://site.example/book/1.html#");
}

}  // namespace
}  // namespace sornel::web
