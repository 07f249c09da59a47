#pragma once
// The Infra standard's ASCII case operations: only A-Z and a-z fold, every
// other byte (all of UTF-8 beyond ASCII) compares as it is.
#include <cstddef>
#include <string_view>

namespace sornel::text {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool starts_with_ascii_case_insensitive(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

constexpr bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ascii_case_insensitive(a, b);
}

}  // namespace sornel::text
