#pragma once
// Writing byte sequences in tables: bytes({0xC4, 0xE3}) and u8 literals.
#include <initializer_list>
#include <string>

namespace sornel::text::testing {

inline std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (const unsigned value : values) out += static_cast<char>(value);
  return out;
}

inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Shows a byte string as hex, for failure messages.
inline std::string hex(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (!out.empty()) out += ' ';
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

}  // namespace sornel::text::testing
