// What a downloaded page may cost: a bound on its elements, its depth told
// to the reader, and one big page parsed at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "test_server.h"
#include "web/big_page_turn.h"
#include "web/fetch.h"
#include "web/page_document.h"
#include "web/smart/multi_page.h"
#include "web/smart/smart_catalog.h"

namespace sornel::web {
namespace {

using testing::static_site;
using testing::TestServer;

std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string kChapter = "<h1>第100章 深处</h1><div id='content'><p>\u3000\u3000风从山谷里吹来，带着潮湿的泥土气息。</p>"
                             "<p>\u3000\u3000远处的灯火一盏一盏熄灭。</p></div><a href='/b/'>目录</a>";

TEST(PageBounds, APageOfTooManyElementsIsRefusedByEveryFetch) {
  // More than the bound in empty paragraphs (3 MB), as the first and as the second catalog page.
  const std::string many = repeated("<p>", kMaxPageElements + 1);
  TestServer server = static_site({{"/many.html", many},
                                   {"/b/1.html", kChapter},
                                   {"/b/", "<h1>书</h1><a href='/b/1.html'>第1章 甲</a>" + many}});
  const std::string refused = "网页元素过多，无法提取正文。";
  EXPECT_EQ(fetch_page(server.url("/many.html")).error(), refused);
  EXPECT_EQ(smart::fetch_page_smart(server.url("/many.html")).error(), refused);
  EXPECT_EQ(fetch_catalog(server.url("/many.html")).error(), refused);
  EXPECT_EQ(smart::fetch_catalog_smart(server.url("/many.html")).error(), refused);
  // A catalog page beyond the bound is left like one that failed to download.
  auto catalog = fetch_catalog(server.url("/b/1.html"));
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  EXPECT_EQ(catalog->url, server.url("/b/1.html"));

  // Below the bound a page is read as always.
  TestServer flat = static_site({{"/flat.html", kChapter + repeated("<p>", 100'000)}});
  auto page = fetch_page(flat.url("/flat.html"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->title, "第100章 深处");
}

TEST(PageBounds, AChapterBeyondTheDepthBoundSaysSo) {
  // The chapter inside 50,000 nested divs: cut away, and the record says why.
  TestServer server = static_site({{"/deep.html", repeated("<div>", 50'000) + kChapter},
                                   {"/normal.html", kChapter}});
  auto exact = fetch_page(server.url("/deep.html"));
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->text, "");
  EXPECT_TRUE(exact->nesting_too_deep);
  EXPECT_EQ(to_json(*exact).value("nestingTooDeep", false), true);
  auto smart = smart::fetch_page_smart(server.url("/deep.html"));
  ASSERT_TRUE(smart.ok()) << smart.error();
  EXPECT_EQ(smart->page.text, "");
  EXPECT_EQ(smart::to_json(*smart).value("nestingTooDeep", false), true);

  // A normal page's record keeps its ten keys, both ways.
  auto normal = fetch_page(server.url("/normal.html"));
  ASSERT_TRUE(normal.ok());
  EXPECT_FALSE(normal->nesting_too_deep);
  EXPECT_EQ(to_json(*normal).size(), 10u);
  auto smart_normal = smart::fetch_page_smart(server.url("/normal.html"));
  ASSERT_TRUE(smart_normal.ok());
  EXPECT_FALSE(smart::to_json(*smart_normal).contains("nestingTooDeep"));
}

TEST(PageBounds, OneBigPageAtATime) {
  std::atomic<int> through{0};
  std::thread other;
  {
    const BigPageTurn held(kBigPageBytes + 1);
    EXPECT_TRUE(held.holds_turn());
    // A small page never waits.
    std::thread small([&] {
      const BigPageTurn turn(kBigPageBytes);
      EXPECT_FALSE(turn.holds_turn());
      ++through;
    });
    small.join();
    EXPECT_EQ(through.load(), 1);
    other = std::thread([&] {
      const BigPageTurn turn(kBigPageBytes + 1);
      ++through;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(through.load(), 1) << "a second big page was parsed at the same time";
  }
  other.join();
  EXPECT_EQ(through.load(), 2);
}

}  // namespace
}  // namespace sornel::web
