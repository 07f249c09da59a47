// Whole chapters over several pages, and pages built to hurt.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "test_server.h"
#include "url/url.h"
#include "web/smart/multi_page.h"
#include "web/smart/same_site.h"
#include "web/smart/smart_catalog.h"
#include "web/smart/smart_page.h"

namespace sornel::web::smart {
namespace {

using testing::Connection;
using testing::Request;
using testing::static_site;
using testing::TestServer;


// One page of a chapter cut in `count` pages, with the site's usual furniture.
std::string chapter_page(int page, int count, const std::string& next, const std::string& link_text = "下一页") {
  // Builds page `page` of `count`: a nav row, a heading carrying the page/count marker, two
  // paragraphs tagged with page and line, the "unfinished" notice on every page but the last,
  // previous-chapter and catalog links, the `next` link labelled `link_text` when given, and a
  // next-chapter link on the last page only.
  std::string html = "<html><head><title>某书_第九章 远行_某站</title></head><body><div class='nav'><a href='/'>首页</a> | "
                     "<a href='/top'>排行</a> | <a href='/all'>书库</a></div><h1>第九章 远行（第" +
                     std::to_string(page) + "/" + std::to_string(count) + "页）</h1><div id='content'>";
  for (int line = 1; line <= 2; ++line) {
    html += "第" + std::to_string(page) + "页第" + std::to_string(line) + "段，他们走了很远的路。<br>";
  }
  if (page < count) html += "本章未完，点击下一页继续阅读";
  html += "</div><a href='/b/8.html'>上一章</a><a href='/b/'>目录</a>";
  if (!next.empty()) html += "<a href='" + next + "'>" + link_text + "</a>";
  if (page == count) html += "<a href='/b/10.html'>下一章</a>";
  return html + "</body></html>";
}

// The text a joined chapter of `count` pages must give: two lines per page in page order,
// newline-separated and with no trailing newline, with headings, notices and links gone.
std::string joined_lines(int count) {
  std::string text;
  for (int page = 1; page <= count; ++page) {
    for (int line = 1; line <= 2; ++line) {
      if (!text.empty()) text += '\n';
      text += "第" + std::to_string(page) + "页第" + std::to_string(line) + "段，他们走了很远的路。";
    }
  }
  return text;
}

// Three linked pages give one text; the previous-chapter link comes from the first page and the
// next-chapter link from the last, the next-page link is cleared, and exactly three requests show
// no page was fetched twice.
TEST(MultiPage, AChapterOverThreePagesComesWhole) {
  TestServer server = static_site({{"/b/9.html", chapter_page(1, 3, "/b/9_2.html")},
                            {"/b/9_2.html", chapter_page(2, 3, "/b/9_3.html")},
                            {"/b/9_3.html", chapter_page(3, 3, "")}});
  auto page = fetch_page_smart(server.url("/b/9.html"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->page.text, joined_lines(3));
  EXPECT_EQ(page->page.url, server.url("/b/9.html"));
  EXPECT_EQ(page->page.previous_chapter_url, server.url("/b/8.html"));  // from the first page
  EXPECT_EQ(page->page.next_chapter_url, server.url("/b/10.html"));     // from the last
  EXPECT_EQ(page->page.next_page_url, "");
  EXPECT_EQ(server.requests().size(), 3u);
}

// The first page's only onward link reads 下一章, yet its markers say the chapter goes on, so the
// second page is joined anyway.
TEST(MultiPage, PagesLinkedAsNextChapterAreJoinedByTheirMarkers) {
  TestServer server = static_site({{"/b/9.html", chapter_page(1, 2, "/b/9_2.html", "下一章")},
                            {"/b/9_2.html", chapter_page(2, 2, "")}});
  auto page = fetch_page_smart(server.url("/b/9.html"));
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->page.text, joined_lines(2));
}

// Thirty pages that each claim 99 and link onward: joining stops after kMaxChapterPages requests.
// Two pages linking to each other: each is fetched once, two requests in all, and the fetch still
// succeeds.
TEST(MultiPage, AtMostTwentyPagesAndNoLoops) {
  std::map<std::string, std::string> pages;
  for (int i = 1; i <= 30; ++i) {
    pages["/b/9_" + std::to_string(i) + ".html"] = chapter_page(i, 99, "/b/9_" + std::to_string(i + 1) + ".html");
  }
  TestServer endless = static_site(pages);
  auto page = fetch_page_smart(endless.url("/b/9_1.html"));
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(endless.requests().size(), kMaxChapterPages);

  TestServer loop = static_site({{"/b/9.html", chapter_page(1, 3, "/b/9_2.html")},
                          {"/b/9_2.html", chapter_page(2, 3, "/b/9.html")}});
  ASSERT_TRUE(fetch_page_smart(loop.url("/b/9.html")).ok());
  EXPECT_EQ(loop.requests().size(), 2u);
}

// Only the first page exists: the 404 on the second ends the chapter with the first page's text
// and the fetch still succeeds; when the first page itself is missing, the fetch fails with the
// server's status in the message.
TEST(MultiPage, AFailedLaterPageEndsTheChapterThereAndTheFirstFailureIsReported) {
  TestServer server = static_site({{"/b/9.html", chapter_page(1, 3, "/b/9_2.html")}});
  auto page = fetch_page_smart(server.url("/b/9.html"));
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page->page.text, joined_lines(1));
  auto missing = fetch_page_smart(server.url("/b/none.html"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "网页返回错误：404 Not Found");
}

// The chapter page links to the book folder; fetch_catalog_smart follows that link because it
// lists 50 entries, and reports the catalog's own address rather than the chapter's.
TEST(SmartFetchCatalog, FollowsTheCatalogLinkWhenItListsMore) {
  std::string list;
  for (int i = 1; i <= 50; ++i) list += "<li><a href='/b/" + std::to_string(i) + ".html'>" + std::to_string(i) + "、名</a></li>";
  TestServer server = static_site({{"/b/9.html", chapter_page(1, 1, "")},
                            {"/b/", "<h1>某书</h1><ul>" + list + "</ul>"}});
  auto catalog = fetch_catalog_smart(server.url("/b/9.html"));
  ASSERT_TRUE(catalog.ok());
  EXPECT_EQ(catalog->url, server.url("/b/"));
  ASSERT_EQ(catalog->chapters.size(), 50u);
  EXPECT_EQ(catalog->chapters.front().title, "1、名");
}

// A joined chapter's links lead out of it, whatever its pages say.
TEST(MultiPage, ACycleOfPagesLeavesTheChapterByItsNextChapterLink) {
  // Builds one page of a two-page chapter with the given links; the second page's 下一页 points back
  // to the first with a fragment added, closing a cycle.
  auto page_of = [](int page, const std::string& links) {
    return "<h1>第100章 回环（第" + std::to_string(page) + "/2页）</h1><div id='content'>第" + std::to_string(page) +
           "页的正文，他们走了很远的路。</div>" + links;
  };
  TestServer server = static_site(
      {{"/b/100.html", page_of(1, "<a href='/b/99.html'>上一章</a><a href='/b/100_2.html'>下一页</a>")},
       {"/b/100_2.html", page_of(2, "<a href='/b/100.html'>上一页</a><a href='/b/100.html#top'>下一页</a>"
                                    "<a href='/b/101.html'>下一章</a>")},
       {"/b/101.html", page_of(1, "<a href='/b/100.html'>上一章</a>")}});
  // Whichever page the fetch starts on, both pages are joined, both page links are cleared, the
  // next-chapter link comes from the second page, and there is no continuation.
  for (const std::string start : {"/b/100.html", "/b/100_2.html"}) {
    auto page = fetch_page_smart(server.url(start));
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_NE(page->page.text.find("第1页的正文"), std::string::npos) << start;
    EXPECT_NE(page->page.text.find("第2页的正文"), std::string::npos) << start;
    EXPECT_EQ(page->page.next_page_url, "") << start;
    EXPECT_EQ(page->page.previous_page_url, "") << start;
    EXPECT_EQ(page->page.next_chapter_url, server.url("/b/101.html")) << start;
    EXPECT_EQ(page->continuation_url, "") << start;
  }
  // Starting at the first page, the previous-chapter link is taken from that page.
  EXPECT_EQ(fetch_page_smart(server.url("/b/100.html"))->page.previous_chapter_url, server.url("/b/99.html"));
}

TEST(MultiPage, JoiningStopsAtTheTimeLimitWithWhatWasJoined) {
  // Twenty pages that take a while each: the chapter ends where the limit falls.
  TestServer server([](const Request& request, Connection& connection) {
    // Serves page n of 99 for any target, n being read after the underscore, after a 150 ms delay,
    // each page linking to n + 1.
    const int page = std::stoi(request.target.substr(request.target.find('_') + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    connection.respond(200, chapter_page(page, 99, "/b/9_" + std::to_string(page + 1) + ".html"));
  });
  // With a 500 ms limit and 150 ms per page, only a few pages fit: the fetch succeeds with at
  // least the first page, asks for fewer than the maximum, and keeps the unjoined page as
  // next_page_url.
  auto page = fetch_page_smart(server.url("/b/9_1.html"), {}, std::chrono::milliseconds(500));
  ASSERT_TRUE(page.ok()) << page.error();
  const std::size_t asked = server.requests().size();
  EXPECT_GE(asked, 1u);
  EXPECT_LT(asked, kMaxChapterPages);
  EXPECT_NE(page->page.text.find("第1页第1段"), std::string::npos);
  // The page after the last one joined is where "下一章" goes on.
  EXPECT_NE(page->page.next_page_url, "");
}

TEST(MultiPage, FurtherPagesOnlyOnTheSameSite) {
  // "localhost" is another host than 127.0.0.1, though it is the same server.
  TestServer server([&](const Request& request, Connection& connection) {
    // The second server would answer any request with a chapter page, so a request reaching it
    // would show up in its request log.
    connection.respond(200, chapter_page(request.target == "/b/9.html" ? 1 : 2, 2, ""));
  });
  // The next-page link names this server as localhost, while the chapter is fetched through
  // 127.0.0.1.
  const std::string elsewhere = "http://localhost:" + std::to_string(server.port());
  TestServer site = static_site({{"/b/9.html", chapter_page(1, 2, elsewhere + "/b/9_2.html")}});
  // The link to the other host is not followed: the text holds page one only and the other server
  // gets no request.
  auto page = fetch_page_smart(site.url("/b/9.html"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->page.text, joined_lines(1));
  EXPECT_EQ(server.requests().size(), 0u);

  struct SiteCase {
    const char* a;
    const char* b;
    bool same;
  };
  // Hosts match when they share a registrable name, also under two-part suffixes such as com.cn
  // and co.uk, whatever the scheme or port; they differ for different names under a shared suffix,
  // a different top-level name, a name that only starts with the same labels, and distinct IPv4 or
  // IPv6 addresses, while one IP with another port still matches.
  const SiteCase cases[] = {
      {"https://www.book.com/1.html", "https://m.book.com/1_2.html", true},
      {"https://book.com/1.html", "http://www.book.com:8080/1_2.html", true},
      {"https://www.book.com.cn/1.html", "https://m.book.com.cn/1_2.html", true},
      {"https://a.com.cn/1.html", "https://b.com.cn/1_2.html", false},
      {"https://a.bj.cn/1.html", "https://b.bj.cn/1_2.html", false},
      {"https://www.book.co.uk/1.html", "https://book.co.uk/1_2.html", true},
      {"https://book.com/1.html", "https://book.net/1_2.html", false},
      {"https://www.book.com/1.html", "https://book.com.evil.example/1_2.html", false},
      {"http://127.0.0.1/1.html", "http://127.0.0.2/1_2.html", false},
      {"http://10.0.0.1/1.html", "http://10.0.0.1:81/1_2.html", true},
      {"http://[::1]/1.html", "http://[::2]/1_2.html", false},
      {"http://localhost/1.html", "http://localhost/1_2.html", true},
  };
  for (const SiteCase& c : cases) {
    EXPECT_EQ(same_site(*url::parse(c.a), c.b), c.same) << c.a << " " << c.b;
  }
}

// Hostile pages: each finishes, and gives a sane answer.
TEST(SmartHostile, DeepNestingManyLinksAndOneHugeParagraph) {
  // Three hostile inputs, each of which must finish with a sensible answer: 200000 unclosed,
  // alternating span and div openings; a million list links at a catalog address; and one
  // paragraph of about 12 MiB.
  const url::URL url = *url::parse("https://novel.example/b/1.html");
  {
    std::string deep;
    deep.reserve(200000 * 11 + 100);
    for (int i = 0; i < 200000; ++i) deep += i % 2 ? "<div>" : "<span>";
    deep += "深处的文字。";
    SmartPage page = extract_page_smart(url, deep);
    EXPECT_FALSE(page.page.title.empty());
  }
  {
    std::string links;
    links.reserve(1000000 * 40);
    links += "<ul>";
    for (int i = 0; i < 1000000; ++i) links += "<li><a href=/b/" + std::to_string(i) + ".html>" + std::to_string(i) + "、</a>";
    SmartPage page = extract_page_smart(*url::parse("https://novel.example/b/"), links);
    // Every one of the million entries must come back, each number-and-separator text counting as
    // a heading.
    ASSERT_TRUE(page.catalog);
    EXPECT_EQ(page.catalog->chapters.size(), 1000000u);
  }
  {
    std::string huge = "<title>第一章</title><p>";
    const std::string sentence = "他走了很远的路，";
    while (huge.size() < 12 * 1024 * 1024 - sentence.size()) huge += sentence;
    SmartPage page = extract_page_smart(url, huge);
    // The loop stops within one 24-byte sentence of 12 MiB, and the title and opening p tag are 27
    // more bytes, so the text must keep all but at most 51 bytes, under the 64 allowed.
    EXPECT_GT(page.page.text.size(), 12u * 1024 * 1024 - 64);
    // A single paragraph, however long, comes back as one line.
    EXPECT_EQ(page.page.text.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace sornel::web::smart
