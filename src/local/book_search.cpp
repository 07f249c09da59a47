#include "local/book_search.h"

#include <string.h>

#include <algorithm>

#include "local/page_text.h"

namespace sornel::local {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

bool is_lead(char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }
bool is_pair(char c) { return static_cast<unsigned char>(c) >= 0xf0; }

// Where a preview that starts `units` UTF-16 units before byte `at` begins;
// `half` tells that it begins with the second half of a pair.
std::size_t back_units(std::string_view text, std::size_t at, std::size_t units, bool& half) {
  half = false;
  while (units > 0 && at > 0) {
    std::size_t start = at - 1;
    while (start > 0 && !is_lead(text[start])) --start;
    const std::size_t n = is_pair(text[start]) ? 2 : 1;
    at = start;
    if (n > units) {
      half = true;
      break;
    }
    units -= n;
  }
  return at;
}

// Where a preview that ends `units` UTF-16 units after byte `at` ends; `half`
// tells that it ends with the first half of a pair (whose bytes are past the end).
std::size_t forward_units(std::string_view text, std::size_t at, std::size_t units, bool& half) {
  half = false;
  while (units > 0 && at < text.size()) {
    const std::size_t n = is_pair(text[at]) ? 2 : 1;
    if (n > units) {
      half = true;
      break;
    }
    units -= n;
    ++at;
    while (at < text.size() && !is_lead(text[at])) ++at;
  }
  return at;
}

// glibc's memmem is far quicker than a byte loop on CJK text, whose lead bytes repeat.
std::size_t find_from(std::string_view text, std::string_view needle, std::size_t from) {
  if (from > text.size()) return std::string_view::npos;
  const void* found = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

SearchHits search_hits(const LocalBook& book, std::string_view needle, std::size_t limit) {
  SearchHits hits;
  if (needle.empty()) return hits;
  const std::string_view whole = book.text;
  for (std::size_t index = 0; index < book.chapters.size(); ++index) {
    const Chapter& chapter = book.chapters[index];
    const std::string_view text = whole.substr(chapter.begin, chapter.end - chapter.begin);
    std::size_t counted_to = 0;  // bytes of the chapter counted so far
    std::size_t units = 0;       // their UTF-16 units
    std::size_t at = find_from(text, needle, 0);
    for (; at != std::string_view::npos && hits.listed.size() < limit; at = find_from(text, needle, at + needle.size())) {
      units += utf16_length(text.substr(counted_to, at - counted_to));
      counted_to = at;
      bool half_before = false;
      bool half_after = false;
      const std::size_t from = back_units(text, at, kPreviewBefore, half_before);
      const std::size_t to = forward_units(text, at + needle.size(), kPreviewAfter, half_after);
      std::string preview;
      if (half_before) preview += kReplacement;
      preview += text.substr(half_before ? from + 4 : from, to - (half_before ? from + 4 : from));
      if (half_after) preview += kReplacement;
      hits.listed.push_back({index, units, normalise_whitespace(preview)});
      ++hits.total;
    }
    // Past the limit the rest are only counted.
    for (; at != std::string_view::npos; at = find_from(text, needle, at + needle.size())) ++hits.total;
  }
  return hits;
}

std::vector<SearchHit> find_hits(const LocalBook& book, std::string_view needle) {
  return search_hits(book, needle).listed;
}

}  // namespace sornel::local
