#pragma once
// The page counts text in UTF-16 code units; a book kept in that form gives
// the same offsets and the same cuts as the page would.
#include <string>
#include <string_view>

namespace sornel::local {

// Valid UTF-8 (what decode_text returns) as UTF-16.
std::u16string to_utf16(std::string_view utf8);
// UTF-16 as UTF-8; a cut surrogate pair becomes U+FFFD.
std::string to_utf8(std::u16string_view utf16);

// The page's whitespace: U+0009..U+000D, U+0020, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
bool is_page_whitespace(char16_t unit);
// Without that whitespace at both ends.
std::u16string_view trim_page_whitespace(std::u16string_view text);
// Each run of that whitespace as one blank, both ends trimmed.
std::u16string normalise_whitespace(std::u16string_view text);
// `text` itself when it has at most `limit` units; else its start and "…",
// `limit` units in all, never cutting a surrogate pair.
std::u16string shorten_units(std::u16string_view text, std::size_t limit);

}  // namespace sornel::local
