#pragma once
// The word scanner under element_text. The normalised text of any run of text
// nodes is its words (maximal runs of non-whitespace) joined by separators: a
// line feed where the whitespace between two words holds one, else a blank.
// Text nodes are joined with a blank, so no word spans two of them.
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/unicode.h"

namespace sornel::web {

// Length in bytes of the White_Space character at `text[index]`, or 0.
inline std::size_t white_space_length(std::string_view text, std::size_t index) {
  auto byte = static_cast<unsigned char>(text[index]);
  if (byte < 0x80) return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20 ? 1 : 0;
  // Every non-ASCII White_Space character starts with one of these bytes.
  if (byte != 0xC2 && byte != 0xE1 && byte != 0xE2 && byte != 0xE3) return 0;
  std::size_t at = index;
  char32_t code_point = text::next_code_point(text, at);
  return text::is_white_space(code_point) ? at - index : 0;
}

// Whether a White_Space character can start with this byte (every other byte
// lies inside a word).
inline bool may_start_white_space(unsigned char byte) {
  return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20 || byte == 0xC2 || (byte >= 0xE1 && byte <= 0xE3);
}

// The end of the word whose first character starts at `index`: the next
// White_Space character or the end of the text. None of the bytes that can
// start one continues a character, so the bytes are tested without decoding,
// sixteen at a time where the processor allows.
inline std::size_t word_end(std::string_view text, std::size_t index) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  ++index;
#if defined(__SSE2__)
  const __m128i tab = _mm_set1_epi8(0x09), tab_span = _mm_set1_epi8(0x0D - 0x09);
  const __m128i space = _mm_set1_epi8(0x20), c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i e1 = _mm_set1_epi8(static_cast<char>(0xE1)), e1_span = _mm_set1_epi8(0xE3 - 0xE1);
  const auto within = [](__m128i value, __m128i low, __m128i span) {
    const __m128i offset = _mm_sub_epi8(value, low);
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
  };
  for (; index + 16 <= size; index += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index));
    const __m128i candidates =
        _mm_or_si128(_mm_or_si128(within(block, tab, tab_span), _mm_cmpeq_epi8(block, space)),
                     _mm_or_si128(_mm_cmpeq_epi8(block, c2), within(block, e1, e1_span)));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(candidates)); mask != 0; mask &= mask - 1) {
      const std::size_t at = index + static_cast<std::size_t>(__builtin_ctz(mask));
      if (white_space_length(text, at) != 0) return at;
    }
  }
#endif
  for (; index < size; ++index) {
    if (may_start_white_space(bytes[index]) && white_space_length(text, index) != 0) break;
  }
  return index;
}

// Calls on_word(word, newline_before) for each word of `piece`, in order.
// `newline_pending` carries "a line feed was seen since the last word"
// across pieces; the caller clears it at the start of a new run.
template <typename OnWord>
void scan_words(std::string_view piece, bool& newline_pending, OnWord&& on_word) {
  std::size_t index = 0;
  const std::size_t size = piece.size();
  while (index < size) {
    if (std::size_t space = white_space_length(piece, index)) {
      if (piece[index] == '\n') newline_pending = true;
      index += space;
      continue;
    }
    std::size_t start = index;
    index = word_end(piece, index);
    on_word(piece.substr(start, index - start), newline_pending);
    newline_pending = false;
  }
}

// Unicode scalar values in valid UTF-8: every byte that is not a continuation byte.
inline std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace sornel::web
