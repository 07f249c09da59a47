#pragma once
// The books the core holds for the windows that opened them: one a window,
// each under a fresh number, so that a page never reads a book that has
// since been replaced. Safe to use from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "local/local_book.h"

namespace sornel::local {

class BookShelf {
 public:
  // Keeps `book` for `window`, in place of the one it had; the book's number.
  std::uint64_t put(const std::string& window, LocalBook book);
  // Forgets the window's book.
  void drop(const std::string& window);
  // The window's book, when it is still the one of that number.
  Result<std::shared_ptr<const LocalBook>> get(const std::string& window, std::uint64_t number) const;

 private:
  struct Shelved {
    std::uint64_t number;
    std::shared_ptr<const LocalBook> book;
  };
  mutable std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::map<std::string, Shelved, std::less<>> books_;
};

}  // namespace sornel::local
