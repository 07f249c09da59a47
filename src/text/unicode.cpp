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

char32_t next_code_point(std::string_view text, std::size_t& index) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(index);
  if (lead < 0x80) {
    ++index;
    return lead;
  }
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Text from the HTML parser is not always well formed (it can cut a
  // character at a NUL): a broken sequence is one U+FFFD, never a read past the end.
  bool well_formed = lead >= 0xC0 && index + length <= text.size();
  for (std::size_t i = 1; well_formed && i < length; ++i) well_formed = (byte(index + i) & 0xC0) == 0x80;
  if (!well_formed) {
    ++index;
    return 0xFFFD;
  }
  char32_t c = char32_t{lead} & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (byte(index + i) & 0x3F);
  index += length;
  return c;
}

void append_code_point(std::string& out, char32_t c) {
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
      if (seen == count) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

std::string shorten(std::string_view text, std::size_t count) {
  const std::string_view kept = truncate_to_scalar_values(text, count);
  if (kept.size() == text.size() || count == 0) return std::string(kept);
  std::string out(truncate_to_scalar_values(kept, count - 1));
  out += "\u2026";
  return out;
}

}  // namespace sornel::text
