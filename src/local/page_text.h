#pragma once
// Decoded text (valid UTF-8) measured and trimmed the way the page does it:
// lengths and offsets in UTF-16 code units, and the page's whitespace,
// U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000 and U+FEFF. Working on the decoded bytes spares
// a second copy of a book in another form.
#include <cstddef>
#include <string>
#include <string_view>

namespace sornel::local {

// whitespace_at, reading every lead byte.
std::size_t whitespace_code_at(std::string_view text, std::size_t at);

// The byte length of the page whitespace character starting at `at`, or 0.
inline std::size_t whitespace_at(std::string_view text, std::size_t at) {
  // Most characters start with a byte no whitespace starts with: printable
  // ASCII, CJK ideographs, four-byte characters.
  const auto lead = static_cast<unsigned char>(text[at]);
  if ((lead > 0x20 && lead < 0xc2) || (lead >= 0xe4 && lead != 0xef)) return 0;
  return whitespace_code_at(text, at);
}

// The byte length of the page whitespace character ending at `end`, or 0.
std::size_t whitespace_before(std::string_view text, std::size_t end);
// Without page whitespace at both ends, for text that may have some there.
std::string_view trim_outer_whitespace(std::string_view text);

// Without page whitespace at both ends. Asked of every line of a book: most
// have none, told by their first and last bytes.
inline std::string_view trim_page_whitespace(std::string_view text) {
  if (text.empty() || whitespace_at(text, 0) != 0) return trim_outer_whitespace(text);
  // The last bytes of page whitespace: ASCII controls and blank, 80-8A
  // (U+1680, U+2000-200A, U+3000), 9F, A0, A8, A9, AF, BF.
  switch (static_cast<unsigned char>(text.back())) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20: case 0x80: case 0x81: case 0x82: case 0x83:
    case 0x84: case 0x85: case 0x86: case 0x87: case 0x88: case 0x89: case 0x8a: case 0x9f: case 0xa0: case 0xa8:
    case 0xa9: case 0xaf: case 0xbf:
      return trim_outer_whitespace(text);
    default:
      return text;
  }
}
// Each run of page whitespace as one blank, both ends trimmed.
std::string normalise_whitespace(std::string_view text);
// How many UTF-16 units the text takes.
std::size_t utf16_length(std::string_view text);
// utf16_length(normalise_whitespace(text)), without making the copy.
std::size_t normalised_utf16_length(std::string_view text);
// `text` itself when it takes at most `limit` UTF-16 units; else its start
// and "…", `limit` units in all, never cutting a surrogate pair.
std::string shorten_units(std::string_view text, std::size_t limit);

}  // namespace sornel::local
