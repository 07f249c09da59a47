#include "local/chapter_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sornel::local {
namespace {

std::vector<std::string> titles(const LocalBook& book) {
  std::vector<std::string> out;
  for (const auto& chapter : book.chapters) out.push_back(chapter.title);
  return out;
}

std::vector<std::string> texts(const LocalBook& book) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < book.chapters.size(); ++i) out.emplace_back(chapter_text(book, i));
  return out;
}

TEST(ChapterRule, SplitsAtTheLinesTheRuleMatches) {
  const std::string text =
      "序\r\n第一卷 山\r\n　　山中。\r\n1. 入山\n第2章 无名\n山路。\r2. 出山\n\n  第二卷 水  \n水边。";
  struct Case {
    const char* rule;
    std::vector<std::string> titles;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      // Anchors stand for the trimmed line's ends; the line's own indentation does not count.
      {"^第.+卷.*$", {"第一卷 山", "第二卷 水"}, {"山中。\n1. 入山\n第2章 无名\n山路。\n2. 出山", "水边。"}},
      {R"(^\d+\.)", {"1. 入山", "2. 出山"}, {"第2章 无名\n山路。", "第二卷 水  \n水边。"}},
      // Unanchored, a rule finds its match anywhere in the line; blank lines never head a chapter.
      {"山$", {"第一卷 山", "1. 入山", "2. 出山"}, {"山中。", "第2章 无名\n山路。", "第二卷 水  \n水边。"}},
      {"^\\s*$|卷 水", {"第二卷 水"}, {"水边。"}},
  };
  for (const auto& c : cases) {
    auto split = split_chapters_by_rule(text, "书.txt", c.rule);
    ASSERT_TRUE(split.ok()) << c.rule << ": " << split.error();
    EXPECT_TRUE(split->matched) << c.rule;
    EXPECT_EQ(titles(split->book), c.titles) << c.rule;
    EXPECT_EQ(texts(split->book), c.texts) << c.rule;
  }
}

TEST(ChapterRule, NoMatchingLineLeavesOneChapterAndSaysSo) {
  auto split = split_chapters_by_rule("第1章 甲\n甲文。\n", "书名.txt", "^Chapter");
  ASSERT_TRUE(split.ok());
  EXPECT_FALSE(split->matched);
  EXPECT_EQ(titles(split->book), std::vector<std::string>{"书名"});
  EXPECT_EQ(texts(split->book), std::vector<std::string>{"第1章 甲\n甲文。"});
}

TEST(ChapterRule, AnInvalidRuleIsRefusedWithTheEnginesWords) {
  for (const char* rule : {"第(", "[a-", "(?<x", "a**"}) {
    auto split = split_chapters_by_rule("第1章\n", "书.txt", rule);
    ASSERT_FALSE(split.ok()) << rule;
    EXPECT_EQ(split.error().rfind(std::string(kRuleInvalid), 0), 0u) << split.error();
    EXPECT_GT(split.error().size(), kRuleInvalid.size() + 3)
        << "the engine's own text follows: " << split.error();
  }
}

TEST(ChapterRule, ANestedRepetitionOverALongLineEndsAtOnce) {
  // A backtracking engine would take longer than the universe's age here.
  std::string text = "第1章\n" + std::string(100000, 'a') + "b\n第2章\n乙";
  auto split = split_chapters_by_rule(text, "书.txt", "(a+)+$");
  ASSERT_TRUE(split.ok());
  EXPECT_FALSE(split->matched);
  auto plain = split_chapters_by_rule(text, "书.txt", "^第.章$");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(titles(plain->book), (std::vector<std::string>{"第1章", "第2章"}));
}

TEST(ChapterRule, SizesCountWhatThePageShows) {
  // Whitespace runs are one blank, ends trimmed, a character beyond the BMP is two units,
  // and an empty chapter shows its placeholder.
  const LocalBook book = split_chapters("第1章\n　　甲 \n\n 乙😀\n第2章\n\n第3章\nab  c", "书.txt");
  EXPECT_EQ(chapter_sizes(book), (std::vector<std::size_t>{5, 8, 4}));
}

}  // namespace
}  // namespace sornel::local
