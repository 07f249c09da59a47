/*
 * Keeps each window's newest books under numbers that only grow, with one mutex around every
 * access. put numbers a book and trims the window to its kPerWindow newest. drop forgets one book
 * by its number. get hands out shared ownership of a book, or fails once the book is no longer
 * kept.
 */
#include "local/book_shelf.h"

#include <algorithm>

namespace sornel::local {

std::uint64_t BookShelf::put(const std::string& window, LocalBook book) {
  auto kept = std::make_shared<const LocalBook>(std::move(book));
  std::lock_guard lock(mutex_);
  const std::uint64_t number = next_++;
  auto& books = books_[window];
  books.push_back(Shelved{number, std::move(kept)});
  // With kPerWindow 2, a third put for the same window erases its oldest entry, so numbers 1, 2
  // and 3 leave 2 and 3.
  if (books.size() > kPerWindow) books.erase(books.begin(), books.end() - kPerWindow);
  return number;
}

void BookShelf::drop(const std::string& window, std::uint64_t number) {
  std::lock_guard lock(mutex_);
  const auto it = books_.find(window);
  if (it == books_.end()) return;
  std::erase_if(it->second, [number](const Shelved& shelved) { return shelved.number == number; });
  // A window whose last book is dropped leaves the map entirely.
  if (it->second.empty()) books_.erase(it);
}

Result<std::shared_ptr<const LocalBook>> BookShelf::get(const std::string& window, std::uint64_t number) const {
  std::lock_guard lock(mutex_);
  const auto it = books_.find(window);
  if (it != books_.end()) {
    for (const auto& shelved : it->second) {
      if (shelved.number == number) return shelved.book;
    }
  }
  return fail("这本书已关闭，请重新打开。");
}

}  // namespace sornel::local
