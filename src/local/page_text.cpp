/*
 * Measures UTF-8 text the way the page does. Whitespace is recognised by decoding sequences of up
 * to three bytes; the helpers trim it from both ends and collapse each inner run to one blank.
 * Lengths are counted in UTF-16 units, with four-byte sequences counting two, and shorten_units
 * cuts text to a unit limit behind an ellipsis. walk_normalised serves both normalise_whitespace
 * and normalised_utf16_length, so a normalised string and its counted length always agree.
 */
#include "local/page_text.h"

namespace sornel::local {
namespace {

// UTF-16 units of the character whose first byte is `lead`; 0 for a continuation byte.
std::size_t units_of(unsigned char lead) {
  if ((lead & 0xc0) == 0x80) return 0;
  // A lead byte of 0xF0 or more starts a four-byte sequence, which UTF-16 writes as a surrogate
  // pair.
  return lead >= 0xf0 ? 2 : 1;
}

bool is_whitespace_code(char32_t c) {
  // In ASCII, space and tab through carriage return count as whitespace.
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0d);
  return c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000 || c == 0xfeff;
}

// Walks trimmed text as normalise_whitespace gives it: `blank()` for each
// inner run of page whitespace, `keep(byte)` for every other byte.
template <typename Blank, typename Keep>
void walk_normalised(std::string_view trimmed, Blank blank, Keep keep) {
  bool pending = false;
  for (std::size_t at = 0; at < trimmed.size();) {
    if (const std::size_t n = whitespace_at(trimmed, at); n > 0) {
      pending = true;
      at += n;
      continue;
    }
    // A blank is written only before a kept byte, so whitespace at the end produces none.
    if (pending) blank();
    pending = false;
    keep(trimmed[at++]);
  }
}

}  // namespace

std::size_t whitespace_code_at(std::string_view text, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(at);
  // Only one-, two- and three-byte sequences are decoded; a four-byte or truncated sequence gives
  // 0. U+3000 (E3 80 80) gives 3.
  if (lead < 0x80) return is_whitespace_code(lead) ? 1 : 0;
  if (lead >= 0xc2 && lead < 0xe0 && at + 1 < text.size()) {
    return is_whitespace_code(((lead & 0x1fu) << 6) | (b(at + 1) & 0x3fu)) ? 2 : 0;
  }
  if (lead >= 0xe0 && lead < 0xf0 && at + 2 < text.size()) {
    return is_whitespace_code(((lead & 0x0fu) << 12) | ((b(at + 1) & 0x3fu) << 6) | (b(at + 2) & 0x3fu)) ? 3 : 0;
  }
  return 0;
}

std::size_t whitespace_before(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // Back to the character's first byte; no whitespace is longer than three.
  while (start > 0 && end - start < 3) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xc0) != 0x80) break;
  }
  if (start == end) return 0;
  const std::size_t length = whitespace_at(text, start);
  return length == end - start ? length : 0;
}

std::string_view trim_outer_whitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    const std::size_t n = whitespace_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    const std::size_t n = whitespace_before(text, end);
    if (n == 0) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string normalise_whitespace(std::string_view text) {
  text = trim_page_whitespace(text);
  std::string out;
  out.reserve(text.size());
  walk_normalised(text, [&] { out.push_back(' '); }, [&](char c) { out.push_back(c); });
  return out;
}

std::size_t normalised_utf16_length(std::string_view text) {
  std::size_t units = 0;
  walk_normalised(
      trim_page_whitespace(text), [&] { ++units; },
      [&](char c) { units += units_of(static_cast<unsigned char>(c)); });
  return units;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) units += units_of(static_cast<unsigned char>(c));
  return units;
}

std::string shorten_units(std::string_view text, std::size_t limit) {
  if (utf16_length(text) <= limit) return std::string(text);
  // No room is left even for the ellipsis.
  if (limit == 0) return {};
  // Whole characters within limit - 1 units: a pair that would be cut stays out.
  std::size_t units = 0;
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t n = units_of(static_cast<unsigned char>(text[at]));
    if (n == 0) continue;
    // One unit is kept back for U+2026. With limit 5, "abcdefg" becomes "abcd…", and a two-unit
    // character that would overrun is left out whole.
    if (units + n > limit - 1) break;
    units += n;
    end = at + 1;
    while (end < text.size() && units_of(static_cast<unsigned char>(text[end])) == 0) ++end;
  }
  std::string out(text.substr(0, end));
  out += "\u2026";
  return out;
}

}  // namespace sornel::local
