/*
 * Drives extract_page, which turns a page's HTML and address into a WebPage record, through pages
 * built from generated CJK text. The body text is the best-scoring element among selector
 * candidates, and the title is the first usable heading or title element. Links are resolved
 * against the page address. The tests pin the score arithmetic, the forty-byte floor, title
 * choice, cutting, removal of the title from the body, the filled record and its JSON key order.
 */
#include "web/extract_page.h"

#include <gtest/gtest.h>

#include <string>

#include "url/url.h"
#include "web/element_text.h"

namespace sornel::web {
namespace {

// The default address is the base for resolving relative links.
WebPage extract(const std::string& html, const std::string& address = "https://book.example.com/b/1/2.html") {
  auto url = url::parse(address);
  EXPECT_TRUE(url) << address;
  return extract_page(*url, html);
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// n distinct CJK characters (n <= 60), so that texts of equal length still differ.
std::string chars(int n, char32_t first = U'一') {
  std::string out;
  for (int i = 0; i < n; ++i) {
    // Each code point is written as three UTF-8 bytes, which fits U+0800 to U+FFFF; for example
    // U+4E00 becomes E4 B8 80. So each generated character is 3 bytes and one scored character.
    // Past 60 the same characters cycle again.
    char32_t c = first + static_cast<char32_t>(i % 60);
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(ExtractPage, ChoosesTheBodyTextByScore) {
  const std::string para = chars(60);
  const std::string five_paragraphs = repeat("<p>" + para + "</p>", 5);  // 300 characters
  // The html field is a std::string so that rows can be built by concatenating generated pieces.
  struct Case {
    const char* name;
    std::string html;
    std::string text;
  };
  // A score is the selector's base, plus text characters, plus 90 per p, minus 2 per link
  // character. Blanks between elements count as characters: five 60-character paragraphs give 304.
  // Ten 20-character links give 209 characters but cost 400. Five 10-character links give 54 and
  // cost 100. Twelve tied 20-character matches leave the first.
  const std::vector<Case> cases = {
      // 1400 + 304 + 450 against 600 + 315 + 450: the named container beats the landmark.
      {"div#content inside article",
       "<article>" + chars(10, U'甲') + "<div id=content>" + five_paragraphs + "</div></article>",
       repeat(para + " ", 4) + para},
      // Same base: the nav-heavy block loses 2 points per link character.
      {"link text costs",
       "<div class=content>" + repeat("<a href=/x>" + chars(20) + "</a>", 10) + "</div><div class=content>" +
           chars(50, U'乙') + "</div>",
       chars(50, U'乙')},
      // 120 characters in 2 paragraphs (1400 + 121 + 180) beat 200 without any (1600).
      {"paragraphs count",
       "<div class=content>" + chars(60) + chars(60) + chars(60) + chars(20) +
           "</div><div class=content><p>" + chars(60, U'乙') + "</p><p>" + chars(60, U'丙') + "</p></div>",
       chars(60, U'乙') + " " + chars(60, U'丙')},
      // A menu-filled body against a .content inside it.
      {"menus in body",
       "<body>" + repeat("<a href=/m>" + chars(8) + "</a>", 40) + "<div class=content>" + chars(30, U'乙') +
           "</div></body>",
       chars(30, U'乙')},
      // Equal scores: the earlier selector wins even when its element comes later.
      {"tie between selectors",
       "<div class=chapter-content>" + chars(30, U'乙') + "</div><div id=content>" + chars(30, U'丙') +
           "</div>",
       chars(30, U'丙')},
      {"tie inside one selector",
       "<div class=content>" + chars(30, U'乙') + "</div><div class=content>" + chars(30, U'丙') + "</div>",
       chars(30, U'乙')},
      {"id and class content at once", "<div id=content class=content>" + chars(30) + "</div>", chars(30)},
      // A p candidate counts itself: 1400 + 50 + 90 against 1400 + 139.
      {"candidate that is a p",
       "<div class=content>" + chars(60, U'乙') + chars(60, U'乙') + chars(19, U'乙') +
           "</div><p class=content>" + chars(50) + "</p>",
       chars(50)},
      // An a candidate counts itself: 1400 + 60 - 120 against 1400 + 50.
      {"candidate that is an a",
       "<a class=content href=/x>" + chars(60) + "</a><div class=content>" + chars(50, U'乙') + "</div>",
       chars(50, U'乙')},
      // Only the first 12 matches of a selector are examined.
      {"thirteenth match ignored",
       repeat("<div class=content>" + chars(20) + "</div>", 12) + "<div class=content>" + chars(200, U'乙') +
           "</div>",
       chars(20)},
      // The first qualifying element is taken even with a negative score.
      {"negative score", "<body>" + repeat("<a href=/x>" + chars(10) + "</a>", 5) + "</body>",
       repeat(chars(10) + " ", 4) + chars(10)},
      {"script text counts", "<div id=content>" + chars(20) + "<script>var next = 'x';</script></div>",
       chars(20) + " var next = 'x';"},
  };
  // Equal scores keep whatever was seen first: selectors in their fixed order, then matches in
  // document order. The first element that clears the size floor is kept even with a negative
  // score, because there is nothing to compare it with yet.
  for (const Case& c : cases) {
    EXPECT_EQ(extract(c.html).text, c.text) << c.name;
  }
}

TEST(ExtractPage, TextBelowFortyBytesIsNotBodyText) {
  // One more byte reaches the 40-byte minimum, so the second page keeps its text.
  const std::string thirteen = chars(13);  // 39 bytes
  EXPECT_EQ(extract("<body>" + thirteen + "</body>").text, "");
  EXPECT_EQ(extract("<body>" + thirteen + "!</body>").text, thirteen + "!");
  EXPECT_EQ(extract("").text, "");
}

TEST(ExtractPage, TitleFromTheFirstHeadingWithText) {
  const std::string body = "<div id=content>" + chars(30) + "</div>";
  struct Case {
    const char* name;
    std::string html;
    const char* title;
  };
  // Titles are tried from h1, then h2 inside article, then h2 inside main, then title, each by its
  // first match only. An h2 elsewhere never counts. With nothing usable, the default title is
  // used. The last row shows title text broken into lines like any element text.
  const std::vector<Case> cases = {
      {"h1", "<title>站名</title><h1>第一章 开始</h1>" + body, "第一章 开始"},
      {"empty h1, article h2",
       "<title>站名</title><h1> </h1><h2>外</h2><article><h2>第二章</h2></article>" + body, "第二章"},
      {"main h2", "<title>站名</title><main><h2>第三章</h2></main>" + body, "第三章"},
      {"empty first h1, later h1 ignored", "<title>站名</title><h1></h1><h1>第四章</h1>" + body, "站名"},
      {"h2 outside article and main ignored", "<title>站名</title><h2>外</h2>" + body, "站名"},
      {"none", "<h2>外</h2>" + body, "网页正文"},
      {"empty page", "", "网页正文"},
      {"title normalised", "<title>\n  第五章 \n 雨 </title>", "第五章\n雨"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract(c.html).title, c.title) << c.name;
  }
}

TEST(ExtractPage, AHugeTitleIsCutAfterItLeavesTheBodyText) {
  const std::string rest = chars(30);
  // 3,000,000 bytes of a 3-byte character make a one-million-character title.
  const std::string huge = repeat("题", 3'000'000 / 3);
  const struct {
    const char* name;
    std::string html;
    std::string text;
  } cases[] = {
      {"heading before the body", "<title>站名</title><h1>" + huge + "</h1><div id=content>" + rest + "</div>", rest},
      {"heading inside the body", "<div id=content><h1>" + huge + "</h1>" + rest + "</div>", rest},
      {"title element", "<title>" + huge + "</title><div id=content>" + rest + "</div>", rest},
  };
  for (const auto& c : cases) {
    // The title is cut to kMaxTitle characters, the last replaced by U+2026, only after it has
    // been removed from the body text. In the second row the body starts with the whole heading,
    // which is removed in full, leaving rest.
    const WebPage page = extract(c.html);
    EXPECT_EQ(page.title, repeat("题", kMaxTitle - 1) + "\u2026") << c.name;
    EXPECT_EQ(page.text, c.text) << c.name;
  }
  // At the bound nothing is cut.
  EXPECT_EQ(extract("<h1>" + repeat("题", kMaxTitle) + "</h1>").title, repeat("题", kMaxTitle));
}

TEST(ExtractPage, RemovesTheTitleFromTheStartOfTheBodyText) {
  const std::string rest = chars(30);
  struct Case {
    const char* name;
    std::string html;
    std::string text;
  };
  // The title is removed only when the body text starts with its exact bytes, and the leading
  // whitespace after it is then trimmed. A match in the middle stays, and a body equal to the
  // title becomes empty. A title ending partway into a longer heading still removes its bytes, and
  // the default title is removed like any other.
  const std::vector<Case> cases = {
      {"title then text", "<div id=content><h1>第一章 开始</h1>\n\u3000\u3000" + rest + "</div>", rest},
      {"title in the middle kept", "<h1>第一章</h1><div id=content>" + rest + "第一章" + rest + "</div>",
       rest + "第一章" + rest},
      {"body equal to the title", "<div id=content><h1>" + rest + "</h1></div>", ""},
      {"bytes, not words", "<h1>第一</h1><div id=content>第一章" + rest + "</div>", "章" + rest},
      {"default title too", "<div id=content>网页正文 " + rest + "</div>", rest},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract(c.html).text, c.text) << c.name;
  }
}

TEST(ExtractPage, FillsTheRecord) {
  const std::string html = "<h1>第二章</h1><div id=content>" + chars(30) +
                           "</div><a href=1.html>上一章</a><a href='../'>目录</a><a href=3.html>下一章</a>"
                           "<a href=2_1.html>上一页</a><a href='2_3.html#top'>下一页</a>";
  // The mixed-case scheme and host come back lower-cased. Each link is resolved against the page
  // address, so "../" reaches /b/ and the next-page fragment is kept.
  WebPage page = extract(html, "HTTPS://Book.Example.COM/b/1/2.html");
  EXPECT_EQ(page.title, "第二章");
  EXPECT_EQ(page.text, chars(30));
  EXPECT_EQ(page.url, "https://book.example.com/b/1/2.html");
  EXPECT_EQ(page.host, "book.example.com");
  EXPECT_EQ(page.book_title, "");
  EXPECT_EQ(page.previous_chapter_url, "https://book.example.com/b/1/1.html");
  EXPECT_EQ(page.catalog_url, "https://book.example.com/b/");
  EXPECT_EQ(page.next_chapter_url, "https://book.example.com/b/1/3.html");
  EXPECT_EQ(page.previous_page_url, "https://book.example.com/b/1/2_1.html");
  EXPECT_EQ(page.next_page_url, "https://book.example.com/b/1/2_3.html#top");

  // Hosts appear as the URL parser writes them: an IPv6 host keeps its brackets, and a non-ASCII
  // host takes the same ASCII form as when given directly.
  const std::pair<const char*, const char*> hosts[] = {
      {"http://127.0.0.1:8080/x", "127.0.0.1"},
      {"http://[::1]/x", "[::1]"},
      {"http://xn--fiqs8s.example/", "xn--fiqs8s.example"},
      {"http://中国.example/", "xn--fiqs8s.example"},
  };
  for (const auto& [address, host] : hosts) EXPECT_EQ(extract("", address).host, host) << address;
}

TEST(ExtractPage, RecordKeysInOrderAndAlwaysText) {
  // An empty page still gives every field as a string, and the bare address gains a root slash.
  WebPage page = extract("", "http://example.com");
  const auto json = to_json(page);
  const char* keys[] = {"title",
                        "text",
                        "url",
                        "host",
                        "bookTitle",
                        "nextPageUrl",
                        "previousPageUrl",
                        "nextChapterUrl",
                        "previousChapterUrl",
                        "catalogUrl"};
  ASSERT_EQ(json.size(), std::size(keys));
  std::size_t i = 0;
  // Keys are checked in stored order against the list, on top of the exact dump below.
  for (const auto& [key, value] : json.items()) {
    EXPECT_EQ(key, keys[i++]);
    EXPECT_TRUE(value.is_string()) << key;
  }
  EXPECT_EQ(
      json.dump(),
      R"({"title":"网页正文","text":"","url":"http://example.com/","host":"example.com","bookTitle":"",)"
      R"("nextPageUrl":"","previousPageUrl":"","nextChapterUrl":"","previousChapterUrl":"","catalogUrl":""})");
}

}  // namespace
}  // namespace sornel::web
