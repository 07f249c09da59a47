/*
 * Undoes text whose UTF-8 was read as windows-1252: each non-ASCII character is mapped back to its
 * windows-1252 byte, and each run of such characters is replaced by those bytes when they form
 * valid UTF-8. windows_1252_byte supplies the mapping that repair_mojibake walks the text with.
 */
#include "web/smart/mojibake.h"

#include <array>
#include <cstring>

#include "text/unicode.h"
#include "text/utf8.h"

namespace sornel::web::smart {

namespace {

// windows-1252 bytes 0x80..0x9F; 0 where the index has no entry.
constexpr std::array<char32_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

int windows_1252_byte(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<int>(code_point);
  // Code points 0x80 to 0x9F map to the byte of the same value before the table is searched.
  if (code_point >= 0x80 && code_point <= 0x9F) return static_cast<int>(code_point);  // unmapped bytes
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

std::optional<std::string> repair_mojibake(std::string_view text) {
  bool repaired = false;
  // Every mis-decoded lead byte (0xC2..0xF4) is U+00C2..U+00F4, written C3 82..C3 B4.
  if (std::memchr(text.data(), 0xC3, text.size()) == nullptr) return std::nullopt;

  std::string out;
  out.reserve(text.size());
  std::size_t index = 0;
  std::string bytes;
  while (index < text.size()) {
    if (static_cast<unsigned char>(text[index]) < 0x80) {
      out += text[index++];
      continue;
    }
    // A run of non-ASCII characters that all have a windows-1252 byte.
    const std::size_t run_start = index;
    bytes.clear();
    std::size_t run_end = index;
    while (run_end < text.size() && static_cast<unsigned char>(text[run_end]) >= 0x80) {
      std::size_t next = run_end;
      const int byte = windows_1252_byte(text::next_code_point(text, next));
      // A -1 ends the run here, and the outer loop then copies that character whole.
      if (byte < 0x80) break;
      bytes += static_cast<char>(byte);
      run_end = next;
    }
    if (run_end == run_start) {
      // A character outside windows-1252: copied whole.
      std::size_t next = index;
      text::next_code_point(text, next);
      out.append(text.substr(index, next - index));
      index = next;
      continue;
    }
    // Example: "ç¬¬" gives the bytes E7 AC AC, which are valid UTF-8, so they replace it; the "é"
    // of "café" gives a lone E9, which is invalid, so the original characters stay.
    if (text::is_valid_utf8(bytes)) {
      out += bytes;
      repaired = true;
    } else {
      out.append(text.substr(run_start, run_end - run_start));
    }
    index = run_end;
  }
  // When nothing decoded, the caller keeps its own text.
  if (!repaired) return std::nullopt;
  return out;
}

}  // namespace sornel::web::smart
