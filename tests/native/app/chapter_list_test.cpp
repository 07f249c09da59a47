/*
 * Checks chapter_list_text on a LocalBook built from titles and start lines. It writes one line
 * per chapter: the start minus the previous chapter's start, a tab, and the title with tab, line
 * feed, carriage return and backslash escaped. Exact starts follow, one delta-coded line each,
 * counted from zero. They are written when always_exact is set or when they differ from the
 * chapters' own starts.
 */
#include "app/chapter_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sornel::app {
namespace {

// Only the title and the start line vary; the two middle fields of each chapter are zero.
local::LocalBook book_of(const std::vector<std::pair<std::string, std::size_t>>& chapters) {
  local::LocalBook book;
  book.name = "书";
  for (const auto& [title, line] : chapters) book.chapters.push_back({title, 0, 0, line});
  return book;
}

TEST(ChapterList, ALineAChapterThenTheOtherStartsEachFromTheOneBefore) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::size_t>> chapters;
    std::vector<std::size_t> exact;
    bool always_exact;
    std::string text;
  };
  // Example from the fifth case: starts 5 then 2 give 5, then 2 - 5 = -3. In the second case,
  // exact starts 1 and 3 give 1 and 2 after the chapter line.
  const Case cases[] = {
      {"exact: the starts are the chapters' own", {{"第1章", 2}, {"第2章", 7}}, {2, 7}, false, "2\t第1章\n5\t第2章"},
      {"smart: the exact starts follow", {{"第1章", 3}}, {1, 3}, true, "3\t第1章\n1\n2"},
      {"smart with no exact start", {{"书", 0}}, {}, true, "0\t书"},
      {"starts that differ follow even when not asked", {{"序", 0}}, {4}, false, "0\t序\n4"},
      {"a start before the one before", {{"甲", 5}, {"乙", 2}}, {5, 2}, false, "5\t甲\n-3\t乙"},
      {"tabs, line breaks and backslashes in a title", {{"a\tb\\n\r\nc", 0}, {"", 1}}, {0, 1}, false,
       "0\ta\\tb\\\\n\\r\\nc\n1\t"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chapter_list_text(book_of(c.chapters), c.exact, c.always_exact), c.text) << c.what;
  }
}

}  // namespace
}  // namespace sornel::app
