/*
 * Implements the helpers declared in unicode.h over already decoded UTF-8. Counting and truncation
 * rely on each scalar value having exactly one byte that is not a continuation byte (10xxxxxx).
 * shorten cuts twice with truncate_to_scalar_values: once to test whether the text fits, and once
 * more to make room for the ellipsis.
 */
#include "text/unicode.h"

namespace sornel::text {

bool is_white_space(char32_t c) {
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

void append_code_point(std::string& out, char32_t c) {
  // Values above U+10FFFF and surrogates are replaced before encoding, so the output stays valid
  // UTF-8.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t count_scalar_values(std::string_view text) {
  // Every scalar value has exactly one byte that is not a continuation byte.
  std::size_t count = 0;
  for (const char ch : text) count += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return count;
}

std::string_view truncate_to_scalar_values(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte of scalar value count + 1. For example, "abc" with count 2 returns
      // "ab".
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::string shorten(std::string_view text, std::size_t count) {
  const std::string_view kept = truncate_to_scalar_values(text, count);
  // With count 0 there is no room even for "…", so the empty prefix is returned. For example,
  // "abcd" with count 3 becomes "ab…".
  if (kept.size() == text.size() || count == 0) return std::string(kept);
  std::string out(truncate_to_scalar_values(kept, count - 1));
  out += "\u2026";
  return out;
}

}  // namespace sornel::text
