#include "text/numeral_zero.h"

#include "text/unicode.h"

namespace sornel::text {
namespace {

constexpr std::string_view kZero = "〇";

// Every numeral sign takes three bytes in UTF-8 and every look-alike starts
// with one of these bytes: a line with no such byte three after a
// three-byte lead has nothing to rewrite. Asked of every heading candidate,
// so bytes rather than code points.
bool may_hold_numeral_zero(std::string_view line) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t at = 3; at < line.size(); ++at) {
    switch (bytes[at]) {
      case '0': case 'O': case 'o': case 0xCE: case 0xD0: case 0xE2: case 0xEF:
        if ((bytes[at - 3] & 0xF0) == 0xE0) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

// What a numeral may hold before a zero: its digits and units, common and
// formal forms.
bool is_numeral_sign(char32_t c) {
  switch (c) {
    case U'〇': case U'零': case U'一': case U'二': case U'两': case U'三': case U'四': case U'五': case U'六':
    case U'七': case U'八': case U'九': case U'十': case U'百': case U'千': case U'万': case U'壹': case U'贰':
    case U'叁': case U'肆': case U'伍': case U'陆': case U'柒': case U'捌': case U'玖': case U'拾': case U'佰':
    case U'仟':
      return true;
    default:
      return false;
  }
}

bool is_zero_look_alike(char32_t c) {
  switch (c) {
    case U'○':  // U+25CB white circle
    case U'◯':  // U+25EF large circle
    case U'Ｏ': case U'ｏ':
    case U'O': case U'o':
    case U'0': case U'０':
    case U'Ο': case U'ο':  // Greek omicron
    case U'О': case U'о':  // Cyrillic o
      return true;
    default:
      return false;
  }
}

std::optional<std::string> with_numeral_zeros(std::string_view line) {
  if (!may_hold_numeral_zero(line)) return std::nullopt;
  std::optional<std::string> out;
  NumeralZeros zeros;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t from = at;
    const char32_t c = next_code_point(line, at);
    if (zeros.read(c) == c) continue;
    if (!out) out.emplace().reserve(line.size() + 8);
    out->append(line.substr(copied, from - copied)).append(kZero);
    copied = at;
  }
  if (out) out->append(line.substr(copied));
  return out;
}

}  // namespace sornel::text
