#pragma once
// Literal full-text search over a local book's chapter texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "local/local_book.h"

namespace sornel::local {

// Units of chapter text shown before and after a hit.
inline constexpr std::size_t kPreviewBefore = 14;
inline constexpr std::size_t kPreviewAfter = 24;

struct SearchHit {
  std::size_t chapter = 0;
  std::size_t offset = 0;  // UTF-16 units into the chapter's text, as the page counts
  std::string preview;     // the text around it, whitespace runs as one blank
};

// Units of chapter text shown around a hit are counted in UTF-16: a preview
// edge inside a surrogate pair gives U+FFFD for that half.
// Every non-overlapping occurrence of `needle` (UTF-8), exactly as given,
// chapter by chapter; none for an empty needle.
std::vector<SearchHit> find_hits(const LocalBook& book, std::string_view needle);

}  // namespace sornel::local
