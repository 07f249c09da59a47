#include "web/element_text.h"

#include "text/utf8.h"
#include "web/words.h"

namespace sornel::web {

std::string normalise_text(const std::vector<std::string_view>& pieces) {
  std::string out;
  // At most the pieces and a separator between each two: no growing copies.
  std::size_t most = pieces.size();
  for (std::string_view piece : pieces) most += piece.size();
  out.reserve(most);
  bool newline_pending = false;
  for (std::string_view piece : pieces) {
    scan_words(piece, newline_pending, [&](std::string_view word, bool newline_before) {
      if (!out.empty()) out += newline_before ? '\n' : ' ';
      out += word;
    });
  }
  // NOTE: the parser library can cut a text node mid-character when the page
  // holds NUL bytes; what reaches the reader is always valid text.
  if (!text::is_valid_utf8(out)) out = text::decode_utf8(out);
  return out;
}

std::string element_text(const html::Element& element) {
  // One list of pieces per thread, kept while it is small: pages have tens of
  // thousands of links, each a piece or two.
  constexpr std::size_t kKeptPieces = 1024;
  thread_local std::vector<std::string_view> pieces;
  pieces.clear();
  element.descendant_texts(pieces);
  std::string text = normalise_text(pieces);
  if (pieces.capacity() > kKeptPieces) std::vector<std::string_view>().swap(pieces);
  return text;
}

std::string first_text(const html::Document& document, std::initializer_list<std::string_view> selectors) {
  for (std::string_view selector : selectors) {
    if (auto element = document.select_first(selector)) {
      if (std::string text = element_text(*element); !text.empty()) return text;
    }
  }
  return {};
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t space = white_space_length(text, start);
    if (space == 0) break;
    start += space;
  }
  text.remove_prefix(start);
  // Backwards: find the start of the last code point, test it, repeat.
  while (!text.empty()) {
    std::size_t last = text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    if (white_space_length(text, last) == 0) break;
    text.remove_suffix(text.size() - last);
  }
  return text;
}

}  // namespace sornel::web
