#pragma once
// Internal: the two index tables of the gb18030 decoder, generated at build
// time by generate_gb18030_index.
#include <cstddef>
#include <cstdint>

namespace sornel::text::detail {

struct IndexRange {
  std::uint32_t pointer;
  char32_t code_point;
};

// Code point per two-byte pointer; 0 where the index has none.
extern const char16_t kIndexGb18030[23940];
// Sorted by pointer; each entry starts a run of consecutive code points.
extern const IndexRange kIndexGb18030Ranges[];
extern const std::size_t kIndexGb18030RangesSize;

}  // namespace sornel::text::detail
