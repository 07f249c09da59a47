// Real chapter and catalog pages saved from novel sites. The expected values
// were read off the pages by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "html/document.h"
#include "test_server.h"
#include "text/decode.h"
#include "url/url.h"
#include "web/catalog.h"
#include "web/element_text.h"
#include "web/extract_page.h"
#include "web/fetch.h"
#include "web/text_index.h"
#include "sample_pages.h"

namespace sornel::web {
namespace {

#define LOAD_PAGE(var, name)  \
  auto var = sample_page_text(name); \
  if (!var) GTEST_SKIP() << "sample pages not found in " << kSamplePages << ": skipping " << name

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  return out;
}

url::URL address(const char* text) {
  auto url = url::parse(text);
  EXPECT_TRUE(url) << text;
  return *url;
}

TEST(SamplePages, BiqugeChapterInGbk) {
  LOAD_PAGE(html, "biquge.com.tw_chapter_zhushenjueqi_04.html");
  WebPage page = extract_page(address("http://www.biquge.com.tw/17_17275/7633258.html"), *html);
  EXPECT_EQ(page.title, "第四章 队友（求收藏！！！）");
  auto text = lines(page.text);
  ASSERT_EQ(text.size(), 89u);  // one line per paragraph of div#content
  EXPECT_EQ(text.front(), "“主神殿开启！请轮回者做好准备！”");
  EXPECT_EQ(text[1], "机械、古板、而浩大的声音仍在回响，吴明却是四周一黑，一刹那失去知觉。");
  EXPECT_EQ(text.back(), "【所有轮回者确认！开始本次任务！】");
  EXPECT_EQ(page.url, "http://www.biquge.com.tw/17_17275/7633258.html");
  EXPECT_EQ(page.host, "www.biquge.com.tw");
  EXPECT_EQ(page.book_title, "");
  EXPECT_EQ(page.previous_chapter_url, "http://www.biquge.com.tw/17_17275/7633257.html");
  EXPECT_EQ(page.next_chapter_url, "http://www.biquge.com.tw/17_17275/7633259.html");
  EXPECT_EQ(page.catalog_url, "http://www.biquge.com.tw/17_17275/");  // "章节目录", written absolute
  EXPECT_EQ(page.previous_page_url, "");
  EXPECT_EQ(page.next_page_url, "");
}

TEST(SamplePages, QidianChapterWhoseScriptsOutweighTheContainer) {
  LOAD_PAGE(html, "qidian.com_chapter_mushenji_02.html");
  WebPage page = extract_page(
      address("https://read.qidian.com/chapter/rCo0cx0UxW08kjk6dUsm_A2/8yNI9L7ye4tMs5iq0oQwLQ2"), *html);
  // No h1 and no h2 in article or main: the document title.
  EXPECT_EQ(page.title, "牧神记_第二章 四灵血_起点中文网_小说下载");
  // div.read-content (1400 + its text + 70 paragraphs) loses to body, whose
  // 3,000-odd characters of inline script outweigh the base score.
  EXPECT_NE(page.text.find("LBF.config("), std::string::npos);
  bool found = false;
  for (const std::string& line : lines(page.text)) {
    if (line.starts_with("司婆婆拉着他兴冲冲的往村里走，笑道：“别看了，快点过来")) {
      found = true;
      EXPECT_TRUE(line.ends_with("村长重重点头：“只要有信念，凡体即霸体！”"));
      // The 70 paragraphs stand on one source line: one line of text, paragraphs joined by blanks.
      EXPECT_NE(line.find("都出来！” 村里燃起了篝火"), std::string::npos);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(page.previous_chapter_url,
            "https://read.qidian.com/chapter/rCo0cx0UxW08kjk6dUsm_A2/j5xtNOEEJvq2uJcMpdsVgA2");
  EXPECT_EQ(page.next_chapter_url,
            "https://read.qidian.com/chapter/rCo0cx0UxW08kjk6dUsm_A2/DIny_2SUFcfM5j8_3RRvhw2");
  // The sidebar's "目录" goes to javascript: and is skipped; the footer's is taken with its fragment.
  EXPECT_EQ(page.catalog_url, "https://book.qidian.com/info/1009704712#Catalog");
  EXPECT_EQ(page.host, "read.qidian.com");
}

TEST(SamplePages, KanunuChapterInTables) {
  LOAD_PAGE(html, "kanunu8.com_chapter_bubujingxin_54.html");
  WebPage page = extract_page(address("http://www.kanunu8.com/book3/1416/22254.html"), *html);
  EXPECT_EQ(page.title, "步步惊心 上部 第五十四章_桐华_在线阅读");
  // Only body qualifies, so its whole text is the chapter text.
  EXPECT_NE(page.text.find("\n康熙五十年故宫\n元宵节刚过，宫里的花灯还未完全撤掉，人人眉梢眼角仍然带着节日残"
                           "留的淡淡喜气和闲适。\n"),
            std::string::npos);
  EXPECT_TRUE(page.text.ends_with("\n上一页\n步步惊心\n下一页\n书坊首页\n努努书坊 版权所有"));
  EXPECT_EQ(page.previous_page_url, "http://www.kanunu8.com/book3/1416/22253.html");
  EXPECT_EQ(page.next_page_url, "http://www.kanunu8.com/book3/1416/22255.html");
  EXPECT_EQ(page.previous_chapter_url, "");
  EXPECT_EQ(page.next_chapter_url, "");
  EXPECT_EQ(page.catalog_url, "");
}

TEST(SamplePages, Catalogs) {
  struct Expected {
    const char* file;
    const char* url;
    const char* title;
    std::size_t count;
    CatalogEntry first;
    CatalogEntry last;
  };
  const Expected pages[] = {
      // The newest chapter heads the list; its later duplicate is dropped.
      {"biquge.com.tw_catalog_zhushenjueqi.html",
       "http://www.biquge.com.tw/17_17275/",
       "主神崛起",
       820,
       {"第八百二十章 波及", "http://www.biquge.com.tw/17_17275/8408064.html"},
       {"第八百一十九章 大劫", "http://www.biquge.com.tw/17_17275/8405802.html"}},
      {"qidian.com_bookpage_mushenji.html",
       "https://book.qidian.com/info/1009704712",
       "牧神记 宅猪 著",
       13,
       {"第一章 天黑别出门",
        "https://read.qidian.com/chapter/rCo0cx0UxW08kjk6dUsm_A2/j5xtNOEEJvq2uJcMpdsVgA2"},
       {"第十三章 敲死", "https://read.qidian.com/chapter/rCo0cx0UxW08kjk6dUsm_A2/cl1Zu8kc4mb6ItTi_ILQ7A2"}},
      {"siluke.tw_catalog_quanzhigaoshou.html",
       "http://www.siluke.tw/ny10354/",
       "全职高手",
       1725,
       {"第一章 被驱逐的高手(文)", "http://www.siluke.tw/ny10354/6071439.html"},
       {"第一千七百二十八章 我可是职业选手(文)", "http://www.siluke.tw/ny10354/6794801.html"}},
      // Headings like "章十一　第一个魔法" and "第一三一　需要的敌人" do not fit the pattern.
      {"17k.com_catalog_zuiezhicheng.html", "https://www.17k.com/list/117302.html", "罪恶之城", 0, {}, {}},
  };
  for (const Expected& expected : pages) {
    LOAD_PAGE(html, expected.file);
    Catalog catalog = extract_catalog(address(expected.url), *html);
    EXPECT_EQ(catalog.title, expected.title) << expected.file;
    EXPECT_EQ(catalog.url, expected.url) << expected.file;
    ASSERT_EQ(catalog.chapters.size(), expected.count) << expected.file;
    if (expected.count == 0) continue;
    EXPECT_EQ(catalog.chapters.front(), expected.first) << expected.file;
    EXPECT_EQ(catalog.chapters.back(), expected.last) << expected.file;
  }
}

TEST(SamplePages, TheDocumentIndexAgreesWithElementTextEverywhere) {
  for (const char* name :
       {"biquge.com.tw_chapter_zhushenjueqi_04.html", "qidian.com_chapter_mushenji_02.html",
        "kanunu8.com_chapter_bubujingxin_54.html", "qidian.com_bookpage_mushenji.html"}) {
    LOAD_PAGE(html, name);
    auto document = html::Document::parse(*html);
    TextIndex index(document);
    for (std::size_t i = 0; i < index.element_count(); ++i) {
      ASSERT_EQ(index.text(i), element_text(index.element(i))) << name << " element " << i;
    }
  }
}

// The chapter page links to its catalog with an absolute address on the real
// host: the local server answers for that host as an HTTP proxy.
TEST(SamplePages, FetchCatalogFollowsTheChapterPagesCatalogLink) {
  LOAD_PAGE(chapter, "biquge.com.tw_chapter_zhushenjueqi_04.html");
  std::map<std::string, std::string> files = {
      {"http://www.biquge.com.tw/17_17275/7633258.html", "biquge.com.tw_chapter_zhushenjueqi_04.html"},
      {"http://www.biquge.com.tw/17_17275/", "biquge.com.tw_catalog_zhushenjueqi.html"},
  };
  testing::TestServer proxy([&](const testing::Request& request, testing::Connection& connection) {
    auto found = files.find(request.target);
    if (found == files.end()) {
      connection.respond(404, "");
      return;
    }
    std::ifstream in(kSamplePages / found->second, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    connection.respond(200, bytes.str(), {"Content-Type: text/html; charset=utf-8"});  // a lie, and ignored
  });
  ::setenv("HTTP_PROXY", proxy.origin().c_str(), 1);
  auto catalog = fetch_catalog("http://www.biquge.com.tw/17_17275/7633258.html");
  auto page = fetch_page("http://www.biquge.com.tw/17_17275/7633258.html");
  ::unsetenv("HTTP_PROXY");

  ASSERT_TRUE(catalog.ok()) << catalog.error();
  EXPECT_EQ(catalog->url, "http://www.biquge.com.tw/17_17275/");
  EXPECT_EQ(catalog->title, "主神崛起");
  EXPECT_EQ(catalog->chapters.size(), 820u);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->title, "第四章 队友（求收藏！！！）");
  EXPECT_EQ(page->catalog_url, "http://www.biquge.com.tw/17_17275/");
}

}  // namespace
}  // namespace sornel::web
