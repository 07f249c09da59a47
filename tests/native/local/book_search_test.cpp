#include "local/book_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "local/smart_split.h"


namespace sornel::local {
namespace {

TEST(FindHits, NonOverlappingHitsWithPreviewsPerChapter) {
  const LocalBook book = split_chapters("第1章 甲\n啊啊啊啊啊\n第2章 乙\n第3章 丙\n前\n\n\u3000 啊啊后", "书.txt");
  const auto hits = find_hits(book, "啊啊");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].chapter, 0u);
  EXPECT_EQ(hits[0].offset, 0u);
  EXPECT_EQ(hits[1].offset, 2u);
  EXPECT_EQ(hits[2].chapter, 2u);
  EXPECT_EQ(hits[2].offset, 5u);  // "前\n\n　 " before it
  EXPECT_EQ(hits[2].preview, "前 啊啊后");
  EXPECT_TRUE(find_hits(book, "").empty());
  EXPECT_TRUE(find_hits(book, "缺失").empty());
}

TEST(FindHits, TheNeedleIsUsedExactlyAsTyped) {
  struct Case {
    const char* text;
    const char* needle;
    std::size_t hits;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Rain rain", "rain", 1},  // case matters
           {"a  b a b", "a b", 1},    // so does white space
           {"啊啊啊", "啊", 3},
           {"啊啊啊", "啊啊", 1},  // hits never overlap
           {"ＡＢ AB", "AB", 1},   // no width folding
       }) {
    const LocalBook book = split_chapters(c.text, "书.txt");
    EXPECT_EQ(find_hits(book, c.needle).size(), c.hits) << c.text << " / " << c.needle;
  }
}

TEST(FindHits, AWordCutByAWrapIsNotFound) {
  const LocalBook book = split_chapters("第一回 宴桃园\n\u3000\u3000却说那一日刘备关羽张飞三人同去拜访诸葛\n亮，只见门前一童子。", "a.txt");
  EXPECT_TRUE(find_hits(book, "诸葛亮").empty());
  EXPECT_EQ(find_hits(book, "诸葛\n亮").size(), 1u);
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The placeholder an empty chapter shows is not the book's text.
TEST(FindHits, TheEmptyChapterPlaceholderIsShownNeverSearched) {
  const LocalBook book = split_chapters("第1章 甲\n第2章 乙\n\u3000\u3000这里是第二章的内容，没有那个词。\n", "书.txt");
  ASSERT_EQ(chapter_text(book, 0), kEmptyChapter);
  for (const char* needle : {"正文", "本章暂无正文", "（", "暂无"}) {
    const auto hits = search_hits(book, needle);
    EXPECT_EQ(hits.total, 0u) << needle;
    EXPECT_TRUE(hits.listed.empty()) << needle;
  }
  // The smart split's empty chapters alike; the other chapters are still searched.
  const LocalBook smart = split_smart_chapters("第1章 甲\n第2章 乙\n正文在此。\n", "书.txt").book;
  ASSERT_EQ(chapter_text(smart, 0), kEmptyChapter);
  const auto hits = find_hits(smart, "正文");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].chapter, 1u);
}

// Hits past the limit are counted, never listed; the listed ones are the
// first in book order, across chapters, exactly as an unbounded search lists them.
TEST(FindHits, ListsTheFirstHitsInBookOrderAndCountsThemAll) {
  std::string text;
  for (int c = 1; c <= 5; ++c) text += "第" + std::to_string(c) + "章\n" + std::string(7, 'a') + "\n";
  const LocalBook book = split_chapters(text, "书.txt");
  const auto all = search_hits(book, "a");
  ASSERT_EQ(all.total, 35u);
  ASSERT_EQ(all.listed.size(), 35u);
  for (const std::size_t limit : {0u, 1u, 7u, 10u, 34u, 35u, 36u}) {
    const auto bounded = search_hits(book, "a", limit);
    EXPECT_EQ(bounded.total, 35u) << limit;
    ASSERT_EQ(bounded.listed.size(), std::min<std::size_t>(limit, 35)) << limit;
    for (std::size_t i = 0; i < bounded.listed.size(); ++i) {
      EXPECT_EQ(bounded.listed[i].chapter, all.listed[i].chapter) << limit << " " << i;
      EXPECT_EQ(bounded.listed[i].offset, all.listed[i].offset) << limit << " " << i;
      EXPECT_EQ(bounded.listed[i].preview, all.listed[i].preview) << limit << " " << i;
    }
  }
  // A word on every character of a big book: ten thousand listed, all counted.
  const std::size_t count = 3 * kMaxListedHits + 3;
  const LocalBook big = split_chapters(repeat("长", count), "长.txt");
  const auto many = search_hits(big, "长");
  EXPECT_EQ(many.total, count);
  ASSERT_EQ(many.listed.size(), kMaxListedHits);
  EXPECT_EQ(many.listed.back().offset, kMaxListedHits - 1);
  EXPECT_EQ(find_hits(big, "长").size(), kMaxListedHits);
}

TEST(FindHits, PreviewIsCutInUnitsAroundTheHit) {
  const LocalBook book = split_chapters(repeat("前", 20) + "词" + repeat("后", 30), "书.txt");
  const auto hits = find_hits(book, "词");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].offset, 20u);
  EXPECT_EQ(hits[0].preview, repeat("前", kPreviewBefore) + "词" + repeat("后", kPreviewAfter));
}

TEST(FindHits, OffsetsAndCutsCountSurrogatePairsAsTwoUnits) {
  // A pair before the hit: 15 units; 14 back lands inside the pair. 24 units
  // after the hit end inside the next pair.
  const std::string pair = "\xf0\x9f\x98\x80";
  const LocalBook book = split_chapters(pair + repeat("前", 13) + "词" + repeat("后", 23) + pair + "尾", "书.txt");
  const auto hits = find_hits(book, "词");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].offset, 15u);
  EXPECT_EQ(hits[0].preview, "\xef\xbf\xbd" + repeat("前", 13) + "词" + repeat("后", 23) + "\xef\xbf\xbd");
}

}  // namespace
}  // namespace sornel::local
