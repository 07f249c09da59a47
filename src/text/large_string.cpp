#include "text/large_string.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace sornel::text {

void reserve_large(std::string& text, std::size_t capacity) {
  text.reserve(capacity);
  if (capacity < kLargeString) return;
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + capacity) & ~(kHugePage - 1);
  // Only whole huge pages inside the string's own room; a refusal (no
  // transparent huge pages here) leaves small pages, which work the same.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void prefault_large(std::string& text, std::size_t from, std::size_t to) {
  if (text.capacity() < kLargeString) return;
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t first = (begin + from + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + std::min(to, text.capacity())) & ~(kPage - 1);
  // Older kernels refuse the request; the writes then fault page by page.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}  // namespace sornel::text
