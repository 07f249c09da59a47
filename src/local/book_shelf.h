#pragma once
// What the core holds for the windows that asked for it (their books, their
// books still being opened), each under a fresh number. A window keeps its
// two newest: the book it shows stays readable while the next is being
// opened. Safe to use from any thread.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"
#include "local/local_book.h"

namespace sornel::local {

template <typename T>
class Shelf {
 public:
  static constexpr std::size_t kPerWindow = 2;

  // Keeps `item` for `window`, forgetting its oldest beyond kPerWindow; the item's number.
  std::uint64_t put(const std::string& window, std::shared_ptr<T> item) {
    std::lock_guard lock(mutex_);
    const std::uint64_t number = next_++;
    auto& items = items_[window];
    items.push_back(Shelved{number, std::move(item)});
    if (items.size() > kPerWindow) items.erase(items.begin(), items.end() - kPerWindow);
    return number;
  }

  // Forgets the window's item of that number.
  void drop(const std::string& window, std::uint64_t number) {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(window);
    if (it == items_.end()) return;
    std::erase_if(it->second, [number](const Shelved& shelved) { return shelved.number == number; });
    if (it->second.empty()) items_.erase(it);
  }

  // The window's item of that number, while it is kept.
  Result<std::shared_ptr<T>> get(const std::string& window, std::uint64_t number) const {
    std::lock_guard lock(mutex_);
    const auto it = items_.find(window);
    if (it != items_.end()) {
      for (const auto& shelved : it->second) {
        if (shelved.number == number) return shelved.item;
      }
    }
    return fail("这本书已关闭，请重新打开。");
  }

 private:
  struct Shelved {
    std::uint64_t number;
    std::shared_ptr<T> item;
  };
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::string, std::vector<Shelved>, std::less<>> items_;  // oldest first
};

using BookShelf = Shelf<const LocalBook>;

}  // namespace sornel::local
