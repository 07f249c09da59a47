#pragma once
// The word scanner under element_text. The normalised text of any run of text
// nodes is its words (maximal runs of non-whitespace) joined by separators: a
// line feed where the whitespace between two words holds one, else a blank.
// Text nodes are joined with a blank, so no word spans two of them.
#include <cstddef>
#include <string_view>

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
// start one continues a character, so the bytes are tested without decoding.
inline std::size_t word_end(std::string_view text, std::size_t index) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (++index; index < size; ++index) {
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
