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

// A search lists at most this many hits: a word on every line of a big book
// has millions, more than anyone reads and more than a page holds.
inline constexpr std::size_t kMaxListedHits = 10000;

struct SearchHit {
  std::size_t chapter = 0;
  std::size_t offset = 0;  // UTF-16 units into the chapter's text, as the page counts
  std::string preview;     // the text around it, whitespace runs as one blank
};

struct SearchHits {
  std::vector<SearchHit> listed;  // the first hits in book order, at most the limit
  std::size_t total = 0;          // every hit in the book
};

// Units of chapter text shown around a hit are counted in UTF-16: a preview
// edge inside a surrogate pair gives U+FFFD for that half.
// The non-overlapping occurrences of `needle` (UTF-8), exactly as given,
// chapter by chapter: the first `limit` listed, all counted; none for an
// empty needle. The text an empty chapter shows in place of one is not the
// book's and is never searched.
SearchHits search_hits(const LocalBook& book, std::string_view needle, std::size_t limit = kMaxListedHits);

// The hits search_hits lists.
std::vector<SearchHit> find_hits(const LocalBook& book, std::string_view needle);

}  // namespace sornel::local
