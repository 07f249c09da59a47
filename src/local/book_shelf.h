#pragma once
// The books the core holds for the windows that opened them, each under a
// fresh number. A window keeps its two newest: the one it shows stays
// readable while the next is being opened. Safe to use from any thread.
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

class BookShelf {
 public:
  static constexpr std::size_t kPerWindow = 2;

  // Keeps `book` for `window`, forgetting its oldest beyond kPerWindow; the book's number.
  std::uint64_t put(const std::string& window, LocalBook book);
  // Forgets the window's book of that number.
  void drop(const std::string& window, std::uint64_t number);
  // The window's book of that number, while it is kept.
  Result<std::shared_ptr<const LocalBook>> get(const std::string& window, std::uint64_t number) const;

 private:
  struct Shelved {
    std::uint64_t number;
    std::shared_ptr<const LocalBook> book;
  };
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::string, std::vector<Shelved>, std::less<>> books_;  // oldest first
};

}  // namespace sornel::local
