#include "web/big_page_turn.h"

#include <malloc.h>

namespace sornel::web {

namespace {

std::mutex& big_page_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

BigPageTurn::BigPageTurn(std::size_t page_bytes) {
  if (page_bytes > kBigPageBytes) lock_ = std::unique_lock(big_page_mutex());
}

BigPageTurn::~BigPageTurn() {
  // The tree was many small blocks: freed, they stay with the allocator
  // (in the worker's own arena) until trimmed.
  if (lock_.owns_lock()) malloc_trim(0);
}

}  // namespace sornel::web
