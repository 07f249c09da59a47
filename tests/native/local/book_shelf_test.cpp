#include "local/book_shelf.h"

#include <gtest/gtest.h>

#include "local/utf16_text.h"

namespace sornel::local {
namespace {

TEST(BookShelf, AWindowReadsOnlyItsNewestBook) {
  BookShelf shelf;
  const auto first = shelf.put("main", split_chapters(u"第1章\n甲", "a.txt"));
  EXPECT_EQ((*shelf.get("main", first))->name, "a.txt");
  EXPECT_FALSE(shelf.get("tool-1", first)) << "another window's book";
  const auto second = shelf.put("main", split_chapters(u"第1章\n乙", "b.txt"));
  EXPECT_NE(first, second);
  EXPECT_FALSE(shelf.get("main", first)) << "replaced";
  const auto held = *shelf.get("main", second);
  shelf.drop("main");
  EXPECT_FALSE(shelf.get("main", second));
  EXPECT_EQ(held->name, "b.txt") << "a reader holding it keeps it";
}

}  // namespace
}  // namespace sornel::local
