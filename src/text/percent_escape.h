#pragma once
// A byte written as "%XX" (two hex digits), the escape of URLs and of the
// file addresses pages hold.
#include <cstddef>
#include <string>
#include <string_view>

namespace sornel::text {

// The value of an ASCII hex digit, or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte the escape at `text[at]` stands for, or -1 when no "%XX" starts there.
constexpr int escaped_byte_at(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || text[at] != '%') return -1;
  const int high = hex_digit_value(text[at + 1]);
  const int low = hex_digit_value(text[at + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Appends "%XX", upper-case.
inline void append_escaped_byte(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

}  // namespace sornel::text
