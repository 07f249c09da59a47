/*
 * Checks that BookShelf files books by window name and by the id that put returns, that a window
 * keeps its previous book while the next one opens and loses the oldest on a third put, and that
 * drop removes an entry without freeing a book a caller still holds.
 */
#include "local/book_shelf.h"

#include <gtest/gtest.h>

#include <memory>

namespace sornel::local {
namespace {

TEST(BookShelf, AWindowKeepsItsTwoNewestBooks) {
  BookShelf shelf;
  const auto first = shelf.put("main", std::make_shared<const LocalBook>(split_chapters("第1章\n甲", "a.txt")));
  EXPECT_EQ((*shelf.get("main", first))->name, "a.txt");
  EXPECT_FALSE(shelf.get("tool-1", first)) << "another window's book";
  const auto second = shelf.put("main", std::make_shared<const LocalBook>(split_chapters("第1章\n乙", "b.txt")));
  EXPECT_NE(first, second);
  EXPECT_TRUE(shelf.get("main", first)) << "still shown while the next opens";
  const auto third = shelf.put("main", std::make_shared<const LocalBook>(split_chapters("第1章\n丙", "c.txt")));
  EXPECT_FALSE(shelf.get("main", first)) << "the oldest goes";
  // The shared_ptr is taken before drop, so the last check shows that holding it keeps the book
  // alive after the shelf forgets it.
  const auto held = *shelf.get("main", second);
  shelf.drop("main", second);
  EXPECT_FALSE(shelf.get("main", second));
  EXPECT_TRUE(shelf.get("main", third));
  EXPECT_EQ(held->name, "b.txt") << "a reader holding it keeps it";
}

}  // namespace
}  // namespace sornel::local
