/*
 * Checks extract_catalog on small HTML pages: which anchors become chapter entries, their order
 * and de-duplication by resolved address, how long titles are cut, where the book title comes
 * from, and the key order of the JSON record. Each page is extracted against a directory address,
 * so relative hrefs resolve under /b/12/.
 */
#include "web/catalog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "url/url.h"
#include "web/element_text.h"

namespace sornel::web {
namespace {

Catalog extract(const std::string& html, const std::string& address = "https://book.example.com/b/12/") {
  auto url = url::parse(address);
  EXPECT_TRUE(url);
  return extract_catalog(*url, html);
}

TEST(ExtractCatalog, KeepsChapterLinksOnceInDocumentOrder) {
  const std::string html =
      "<h1>书名</h1>"
      "<div>最新章节：<a href='3.html'>第3章 三</a><a href='2.html'>第2章 二</a></div>"
      "<a href='../'>返回书页</a>"
      "<a href='0.html'>序章</a>"
      "<a href='1.html'> 第1章\u3000一 </a>"
      "<a href='2.html'>第2章 二</a>"
      "<a href='3.html'>第3章 三</a>"
      "<a href='3.html#x'>第3章 三</a>"  // another address text: another entry
      "<a href='4.HTML'>Chapter 4 Four</a>"
      "<a href='javascript:go(5)'>第5章</a>"
      "<a href='6.html'>第6章\n下半</a>"
      "<a>第7章</a>";
  Catalog catalog = extract(html);
  // The latest-chapters block comes first in the document, so its 3 and 2 keep their places and
  // later links to the same addresses are dropped; the back link, the prologue, the javascript
  // link, the title with a line feed and the anchor without href give no entry, and the
  // ideographic space in chapter 1 becomes one plain space with the edges trimmed.
  const std::vector<CatalogEntry> expected = {
      {"第3章 三", "https://book.example.com/b/12/3.html"},
      {"第2章 二", "https://book.example.com/b/12/2.html"},
      {"第1章 一", "https://book.example.com/b/12/1.html"},
      {"第3章 三", "https://book.example.com/b/12/3.html#x"},
      {"Chapter 4 Four", "https://book.example.com/b/12/4.HTML"},
  };
  EXPECT_EQ(catalog.chapters, expected);
  EXPECT_EQ(catalog.title, "书名");
  EXPECT_EQ(catalog.url, "https://book.example.com/b/12/");
}

// Thousands of links, where later ones repeat earlier addresses out of order
// (as a "latest chapters" block and a paged list do): the first of each stays.
TEST(ExtractCatalog, KeepsTheFirstOfEachAddressAmongThousands) {
  std::string html;
  std::vector<CatalogEntry> expected;
  std::set<std::string> seen;
  for (int i = 0; i < 6000; ++i) {
    // 7919 is prime and does not divide 2500, so the first 2500 values of i hit every chapter once
    // and later values repeat them out of order; for example i = 1 gives 419.
    const int chapter = (i * 7919) % 2500;
    // Every fifth link adds a fragment, so one chapter can have two distinct addresses.
    const std::string href = std::to_string(chapter) + (i % 5 == 0 ? ".html#p" : ".html");
    const std::string title = "第" + std::to_string(chapter) + "章 " + std::to_string(i);
    html += "<a href='" + href + "'>" + title + "</a>";
    const std::string address = "https://book.example.com/b/12/" + href;
    if (seen.insert(address).second) expected.push_back({title, address});
  }
  EXPECT_EQ(extract(html).chapters, expected);
}

TEST(ExtractCatalog, CutsTitlesAtOneHundredEightyCharacters) {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "长";
  Catalog catalog = extract("<a href=1.html>第1章 " + name + "</a>");
  ASSERT_EQ(catalog.chapters.size(), 1u);
  std::string cut = "第1章 ";
  // The prefix "第1章 " is four characters, so 176 more fill the limit; the limit counts characters,
  // not UTF-8 bytes.
  for (int i = 0; i < 180 - 4; ++i) cut += "长";
  EXPECT_EQ(catalog.chapters[0].title, cut);
}

TEST(ExtractCatalog, AHugeBookTitleIsCut) {
  std::string huge;
  for (int i = 0; i < 1'000'000; ++i) huge += "书";
  std::string cut;
  // kMaxTitle - 1 characters followed by an ellipsis, so the cut title is kMaxTitle characters
  // long.
  for (std::size_t i = 0; i + 1 < kMaxTitle; ++i) cut += "书";
  cut += "\u2026";
  EXPECT_EQ(extract("<h1>" + huge + "</h1>").title, cut);
  EXPECT_EQ(extract("<title>" + huge + "</title>").title, cut);
}

TEST(ExtractCatalog, TitleFromH1ThenTitleWithoutDefault) {
  EXPECT_EQ(extract("<title>站 - 书</title><h1>书名</h1>").title, "书名");
  EXPECT_EQ(extract("<title>站 - 书</title><h1></h1>").title, "站 - 书");
  EXPECT_EQ(extract("<title>站 - 书</title>").title, "站 - 书");
  EXPECT_EQ(extract("<p>nothing</p>").title, "");
  EXPECT_EQ(extract("").title, "");
}

TEST(ExtractCatalog, RecordKeysInOrder) {
  Catalog catalog{"书", "https://a.example/", {{"第1章", "https://a.example/1"}}};
  EXPECT_EQ(
      to_json(catalog).dump(),
      R"({"title":"书","url":"https://a.example/","chapters":[{"title":"第1章","url":"https://a.example/1"}]})");
  EXPECT_EQ(to_json(Catalog{}).dump(), R"({"title":"","url":"","chapters":[]})");
}

}  // namespace
}  // namespace sornel::web
