#include "local/book_search.h"

#include <algorithm>
#include <functional>

#include "local/utf16_text.h"

namespace sornel::local {

std::vector<SearchHit> find_hits(const LocalBook& book, std::u16string_view needle) {
  std::vector<SearchHit> hits;
  if (needle.empty()) return hits;
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  for (std::size_t index = 0; index < book.chapters.size(); ++index) {
    const std::u16string_view text = chapter_text(book, index);
    for (auto at = std::search(text.begin(), text.end(), searcher); at != text.end();
         at = std::search(at + static_cast<std::ptrdiff_t>(needle.size()), text.end(), searcher)) {
      const auto offset = static_cast<std::size_t>(at - text.begin());
      const std::size_t from = offset > kPreviewBefore ? offset - kPreviewBefore : 0;
      const std::size_t to = std::min(text.size(), offset + needle.size() + kPreviewAfter);
      hits.push_back({index, offset, normalise_whitespace(text.substr(from, to - from))});
    }
  }
  return hits;
}

}  // namespace sornel::local
