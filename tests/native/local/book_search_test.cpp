#include "local/book_search.h"

#include <gtest/gtest.h>

#include "local/utf16_text.h"

namespace sornel::local {
namespace {

TEST(FindHits, NonOverlappingHitsWithPreviewsPerChapter) {
  const LocalBook book = split_chapters(to_utf16("第1章 甲\n啊啊啊啊啊\n第2章 乙\n第3章 丙\n前\n\n\u3000 啊啊后"), "书.txt");
  const auto hits = find_hits(book, u"啊啊");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].chapter, 0u);
  EXPECT_EQ(hits[0].offset, 0u);
  EXPECT_EQ(hits[1].offset, 2u);
  EXPECT_EQ(hits[2].chapter, 2u);
  EXPECT_EQ(hits[2].offset, 5u);  // "前\n\n　 " before it
  EXPECT_EQ(to_utf8(hits[2].preview), "前 啊啊后");
  EXPECT_TRUE(find_hits(book, u"").empty());
  EXPECT_TRUE(find_hits(book, u"缺失").empty());
}

TEST(FindHits, TheEmptyChapterTextIsSearchedAsShown) {
  const LocalBook book = split_chapters(to_utf16("第1章\n第2章\n正文"), "书.txt");
  const auto hits = find_hits(book, u"暂无");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].chapter, 0u);
}

TEST(FindHits, PreviewIsCutInUnitsAroundTheHit) {
  const std::u16string before(20, u'前');
  const std::u16string after(30, u'后');
  const LocalBook book = split_chapters(before + u"词" + after, "书.txt");
  const auto hits = find_hits(book, u"词");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].offset, 20u);
  EXPECT_EQ(hits[0].preview, std::u16string(kPreviewBefore, u'前') + u"词" + std::u16string(kPreviewAfter, u'后'));
}

}  // namespace
}  // namespace sornel::local
