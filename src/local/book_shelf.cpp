#include "local/book_shelf.h"

namespace sornel::local {

std::uint64_t BookShelf::put(const std::string& window, LocalBook book) {
  auto kept = std::make_shared<const LocalBook>(std::move(book));
  std::lock_guard lock(mutex_);
  const std::uint64_t number = next_++;
  books_.insert_or_assign(window, Shelved{number, std::move(kept)});
  return number;
}

void BookShelf::drop(const std::string& window) {
  std::lock_guard lock(mutex_);
  books_.erase(window);
}

Result<std::shared_ptr<const LocalBook>> BookShelf::get(const std::string& window, std::uint64_t number) const {
  std::lock_guard lock(mutex_);
  const auto it = books_.find(window);
  if (it == books_.end() || it->second.number != number) return fail("这本书已关闭，请重新打开。");
  return it->second.book;
}

}  // namespace sornel::local
