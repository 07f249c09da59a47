#pragma once
// A big page's tree takes hundreds of bytes per element, up to hundreds of
// megabytes, and several workers parsing big pages at once added that up to
// gigabytes. So pages above kBigPageBytes are parsed one at a time in the
// whole program, and when such a parse is over its memory goes back to the
// system instead of staying in the allocator's free lists.
#include <cstddef>
#include <mutex>

namespace sornel::web {

inline constexpr std::size_t kBigPageBytes = std::size_t{2} * 1024 * 1024;

// Held while a page's text and tree live; waits for its turn when the page is big.
class BigPageTurn {
 public:
  explicit BigPageTurn(std::size_t page_bytes);
  ~BigPageTurn();
  BigPageTurn(BigPageTurn&&) noexcept = default;
  BigPageTurn& operator=(BigPageTurn&&) = delete;
  BigPageTurn(const BigPageTurn&) = delete;
  BigPageTurn& operator=(const BigPageTurn&) = delete;

  bool holds_turn() const { return lock_.owns_lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace sornel::web
