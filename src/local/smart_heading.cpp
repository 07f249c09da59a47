#include "local/smart_heading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "local/page_text.h"
#include "text/ascii.h"
#include "text/numeral_zero.h"
#include "text/unicode.h"

namespace sornel::local {
namespace {

using text::next_code_point;
using text::NumeralZeros;

constexpr std::string_view kWords[] = {"one",     "two",     "three",     "four",     "five",     "six",     "seven",
                                       "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};

// A Chinese digit's value, or -1.
int chinese_digit(char32_t c) {
  switch (c) {
    case U'零': case U'〇': return 0;
    case U'一': case U'壹': return 1;
    case U'二': case U'两': case U'贰': return 2;
    case U'三': case U'叁': return 3;
    case U'四': case U'肆': return 4;
    case U'五': case U'伍': return 5;
    case U'六': case U'陆': return 6;
    case U'七': case U'柒': return 7;
    case U'八': case U'捌': return 8;
    case U'九': case U'玖': return 9;
    default: return -1;
  }
}

int chinese_unit(char32_t c) {
  switch (c) {
    case U'十': case U'拾': return 10;
    case U'百': case U'佰': return 100;
    case U'千': case U'仟': return 1000;
    default: return 0;
  }
}

bool is_number_char(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９') || chinese_digit(c) >= 0 || chinese_unit(c) > 0 ||
         c == U'万';
}

bool is_roman(char c) {
  switch (c) {
    case 'i': case 'v': case 'x': case 'l': case 'c': case 'd': case 'm': return true;
    default: return false;
  }
}

int roman_value(char c) {
  switch (c) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return 0;
  }
}

// Appends rather than `"literal" + string`, which GCC 12 at -O3 warns about wrongly (-Wrestrict).
std::string joined(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A title read code point by code point; every position is a byte offset.
class Cursor {
 public:
  explicit Cursor(std::string_view title) : title_(title) {
    // The title's rest may hold no line or paragraph separator (E2 80 A8, E2 80 A9).
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    for (std::size_t at = title.size(); at >= 3; --at) {
      if (bytes[at - 3] == 0xe2 && bytes[at - 2] == 0x80 && (bytes[at - 1] == 0xa8 || bytes[at - 1] == 0xa9)) {
        last_separator_ = at - 3;
        break;
      }
    }
  }
  std::size_t size() const { return title_.size(); }
  char32_t at(std::size_t index) const {
    std::size_t next = index;
    return next_code_point(title_, next);
  }
  std::size_t after(std::size_t index) const {
    next_code_point(title_, index);
    return index;
  }
  char byte(std::size_t index) const { return title_[index]; }
  bool starts(std::size_t index, std::string_view word) const { return title_.substr(index, word.size()) == word; }
  // ASCII letters in any case.
  bool starts_folded(std::size_t index, std::string_view word) const {
    return text::starts_with_ascii_case_insensitive(title_.substr(index), word);
  }
  // The start of the character that ends at `index`.
  std::size_t before(std::size_t index) const {
    do --index;
    while (index > 0 && (static_cast<unsigned char>(title_[index]) & 0xc0) == 0x80);
    return index;
  }
  std::size_t skip_blank(std::size_t index) const {
    while (index < title_.size()) {
      const std::size_t n = whitespace_at(title_, index);
      if (n == 0) break;
      index += n;
    }
    return index;
  }
  // A number starts after a word or a blank, never inside a numeral.
  std::size_t skip_number(std::size_t index) const {
    NumeralZeros zeros;
    while (index < title_.size()) {
      std::size_t next = index;
      if (!is_number_char(zeros.read(next_code_point(title_, next)))) break;
      index = next;
    }
    return index;
  }
  bool blank(std::size_t index) const { return index < title_.size() && whitespace_at(title_, index) > 0; }
  bool letter(std::size_t index) const { return index < title_.size() && is_letter(title_[index]); }
  // The end, a blank or a separator may follow a bare heading word.
  bool word_ends(std::size_t index) const {
    if (index >= title_.size() || blank(index)) return true;
    switch (at(index)) {
      case U'：': case U':': case U'·': case U'．': case U'.': case U'、': case U'-': case U'—': return true;
      default: return false;
    }
  }
  bool rest_fits(std::size_t index) const { return last_separator_ == std::string_view::npos || last_separator_ < index; }
  std::string_view slice(std::size_t from, std::size_t to) const { return title_.substr(from, to - from); }

 private:
  std::string_view title_;
  std::size_t last_separator_ = std::string_view::npos;
};

// A Latin heading number at `from`: digits, a Roman numeral or a number
// word not followed by a letter. Its end, or npos.
std::size_t latin_number_end(const Cursor& line, std::size_t from) {
  std::size_t at = from;
  while (at < line.size() && line.byte(at) >= '0' && line.byte(at) <= '9') ++at;
  if (at > from) return at;
  while (at < line.size() && is_roman(text::ascii_lower(line.byte(at)))) ++at;
  if (at > from) return line.letter(at) ? std::string_view::npos : at;
  for (const auto word : kWords) {
    if (line.starts_folded(from, word) && !line.letter(from + word.size())) return from + word.size();
  }
  return std::string_view::npos;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = text::ascii_lower(c);
  return out;
}

// The title's words for telling repeats: without blanks, and without the
// separators it starts with unless a blank comes first.
std::string title_words(std::string_view rest) {
  std::size_t at = 0;
  if (!rest.empty() && whitespace_at(rest, 0) == 0) {
    const Cursor line(rest);
    while (at < rest.size() && !line.blank(at) && line.word_ends(at)) at = line.after(at);
  }
  std::string out;
  while (at < rest.size()) {
    if (const std::size_t n = whitespace_at(rest, at); n > 0) {
      at += n;
      continue;
    }
    out.push_back(rest[at++]);
  }
  return out;
}

// The words a key starts with. No one of them starts with the first
// character of another, so keys with different words differ.
constexpr std::string_view kKeyWords[kHeadingWords] = {"章",   "节",   "回",   "卷",   "部",   "篇",       "chapter",  "序章",  "楔子",
                                          "引子", "尾声", "后记", "番外", "终章", "prologue", "epilogue", "volume"};
constexpr std::uint8_t kChapterWord = 6;
constexpr std::uint8_t kFirstSpecial = 7;
constexpr std::uint8_t kPrologue = 14;
constexpr std::uint8_t kVolume = 16;

using Number = HeadingMark::Number;

HeadingMark mark_of(std::uint8_t word, std::size_t rest) {
  HeadingMark mark;
  mark.word = word;
  mark.rest = static_cast<std::uint32_t>(rest);
  return mark;
}

// A number's part of a key: its value, or the text when it has none.
// Letters' case never changes a value.
void number_key(HeadingMark& mark, const Cursor& line, std::size_t from, std::size_t to, bool folded = false) {
  mark.number_begin = static_cast<std::uint32_t>(from);
  mark.number_end = static_cast<std::uint32_t>(to);
  if (const auto value = heading_number_value(line.slice(from, to))) {
    mark.number = Number::kValue;
    mark.value = *value;
  } else {
    mark.number = folded ? Number::kLowered : Number::kText;
  }
}

std::optional<HeadingMark> numbered(const Cursor& line) {
  if (!line.starts(0, "第")) return std::nullopt;
  const std::size_t number = line.skip_blank(3);
  const std::size_t number_end = line.skip_number(number);
  if (number_end == number) return std::nullopt;
  const std::size_t word = line.skip_blank(number_end);
  if (word >= line.size()) return std::nullopt;
  for (std::uint8_t unit = 0; unit < kChapterWord; ++unit) {
    if (!line.starts(word, kKeyWords[unit])) continue;
    if (!line.rest_fits(word + 3)) return std::nullopt;
    HeadingMark mark = mark_of(unit, word + 3);
    number_key(mark, line, number, number_end);
    mark.volume = kKeyWords[unit] == "卷" || kKeyWords[unit] == "部";
    return mark;
  }
  return std::nullopt;
}

std::optional<HeadingMark> latin_chapter(const Cursor& line) {
  if (!line.starts_folded(0, "chapter")) return std::nullopt;
  const std::size_t number = line.skip_blank(7);
  if (number == 7) return std::nullopt;
  const std::size_t end = latin_number_end(line, number);
  if (end == std::string_view::npos || !line.rest_fits(end)) return std::nullopt;
  HeadingMark mark = mark_of(kChapterWord, end);
  number_key(mark, line, number, end, true);
  return mark;
}

// 序章 and its kind: the word, 篇, blanks, a number; the blanks may also
// start the rest when what follows them does not end the word.
std::optional<HeadingMark> special(const Cursor& line) {
  for (std::uint8_t w = kFirstSpecial; w < kPrologue; ++w) {
    const std::string_view word = kKeyWords[w];
    if (!line.starts(0, word)) continue;
    std::size_t after = word.size();
    if (line.starts(after, "篇")) after += 3;
    const std::size_t blank_end = line.skip_blank(after);
    // The blanks taken greedily, then one fewer each time; a number only after all of them.
    for (std::size_t at = blank_end;;) {
      if (at == blank_end) {
        const std::size_t number_end = line.skip_number(at);
        if (number_end > at && line.word_ends(number_end) && line.rest_fits(number_end)) {
          HeadingMark mark = mark_of(w, number_end);
          number_key(mark, line, at, number_end);
          return mark;
        }
      }
      if (line.word_ends(at) && line.rest_fits(at)) return mark_of(w, at);
      if (at == after) break;
      at = line.before(at);
    }
    return std::nullopt;
  }
  for (std::uint8_t w = kPrologue; w < kVolume; ++w) {
    const std::string_view word = kKeyWords[w];
    if (line.starts_folded(0, word) && !line.letter(word.size()) && line.rest_fits(word.size())) {
      return mark_of(w, word.size());
    }
  }
  return std::nullopt;
}

// A volume's key holds its number as written.
std::optional<HeadingMark> volume(const Cursor& line) {
  const auto volume_mark = [](std::size_t from, std::size_t to, std::size_t rest) {
    HeadingMark mark = mark_of(kVolume, rest);
    mark.number = Number::kText;
    mark.number_begin = static_cast<std::uint32_t>(from);
    mark.number_end = static_cast<std::uint32_t>(to);
    mark.volume = true;
    mark.chapter = false;
    return mark;
  };
  if (line.starts(0, "卷")) {
    const std::size_t number = line.skip_blank(3);
    const std::size_t end = line.skip_number(number);
    if (end > number && line.word_ends(end) && line.rest_fits(end)) return volume_mark(number, end, end);
  }
  for (const auto half : {std::string_view("上"), std::string_view("中"), std::string_view("下")}) {
    if (line.starts(0, half) && (line.starts(3, "卷") || line.starts(3, "部")) && line.word_ends(6) &&
        line.rest_fits(6)) {
      return volume_mark(0, 3, 6);
    }
  }
  for (const auto word : {std::string_view("volume"), std::string_view("book"), std::string_view("part")}) {
    if (!line.starts_folded(0, word)) continue;
    const std::size_t number = line.skip_blank(word.size());
    if (number == word.size()) return std::nullopt;
    const std::size_t end = latin_number_end(line, number);
    if (end == std::string_view::npos || !line.rest_fits(end)) return std::nullopt;
    return volume_mark(number, end, end);
  }
  return std::nullopt;
}

// The number as its key holds it: a numeral kept as written reads a
// look-alike zero as 〇, so 卷一○ and 卷一〇 are one volume.
std::string_view number_of(const HeadingMark& mark, std::string_view title, std::string& scratch) {
  const std::string_view number = title.substr(mark.number_begin, mark.number_end - mark.number_begin);
  if (mark.number != HeadingMark::Number::kText) return number;
  std::optional<std::string> zeros = text::with_numeral_zeros(number);
  if (!zeros) return number;
  scratch = std::move(*zeros);
  return scratch;
}

// Digits alone (ASCII or full-width), few enough that the double is the
// integer itself, as strtod reads it.
std::optional<double> digit_value(std::string_view text) {
  constexpr std::size_t kExactDigits = 15;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (std::size_t at = 0; at < text.size();) {
    unsigned digit = 0;
    if (bytes[at] >= '0' && bytes[at] <= '9') {
      digit = bytes[at] - '0';
      ++at;
    } else if (at + 2 < text.size() && bytes[at] == 0xef && bytes[at + 1] == 0xbc && bytes[at + 2] >= 0x90 &&
               bytes[at + 2] <= 0x99) {
      digit = bytes[at + 2] - 0x90u;
      at += 3;
    } else {
      return std::nullopt;
    }
    if (++digits > kExactDigits) return std::nullopt;
    value = value * 10 + digit;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<double>(value);
}

// Chinese numerals alone; nothing when another character comes in.
std::optional<double> chinese_value(std::string_view text) {
  bool units = false;
  NumeralZeros signs;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = signs.read(next_code_point(text, at));
    if (chinese_unit(c) > 0 || c == U'万') units = true;
    else if (chinese_digit(c) < 0) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  if (!units) {
    // Written digit by digit (一〇一), summed as the page sums them.
    double value = 0;
    NumeralZeros zeros;
    for (std::size_t at = 0; at < text.size();) {
      const int digit = chinese_digit(zeros.read(next_code_point(text, at)));
      const double tens = value * 10;
      value = tens + digit;
    }
    return value;
  }
  double total = 0;
  double section = 0;
  double digit = 0;
  NumeralZeros zeros;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = zeros.read(next_code_point(text, at));
    if (const int d = chinese_digit(c); d >= 0) {
      digit = d;
    } else if (const int unit = chinese_unit(c); unit > 0) {
      section += (digit != 0 ? digit : 1) * unit;
      digit = 0;
    } else {
      total += (section + digit) * 10000;
      section = 0;
      digit = 0;
    }
  }
  return total + section + digit;
}

}  // namespace

std::optional<HeadingMark> read_heading_mark(std::string_view title) {
  const Cursor line(title);
  std::optional<HeadingMark> mark = numbered(line);
  if (!mark) mark = latin_chapter(line);
  if (!mark) mark = special(line);
  if (!mark) mark = volume(line);
  return mark;
}

std::string heading_key(const HeadingMark& mark, std::string_view title) {
  std::string key(kKeyWords[mark.word]);
  switch (mark.number) {
    case Number::kNone: break;
    case Number::kValue: key += page_number_text(mark.value); break;
    case Number::kText: {
      std::string scratch;
      key += number_of(mark, title, scratch);
      break;
    }
    case Number::kLowered: key += lowered(title.substr(mark.number_begin, mark.number_end - mark.number_begin)); break;
  }
  return key;
}

std::string heading_same(const HeadingMark& mark, std::string_view title) {
  return joined(joined(heading_key(mark, title), "|"), title_words(title.substr(mark.rest)));
}

// NOTE: keys are compared by their parts. A value is written out in ASCII,
// one value one text; a number without a value holds a Chinese numeral
// (digits alone always have one), so the two kinds never give the same key.
bool same_heading_key(const HeadingMark& a, std::string_view a_title, const HeadingMark& b,
                      std::string_view b_title) {
  if (a.word != b.word || a.number != b.number) return false;
  if (a.number == Number::kNone) return true;
  if (a.number == Number::kValue) return a.value == b.value;
  std::string x_scratch;
  std::string y_scratch;
  const std::string_view x = number_of(a, a_title, x_scratch);
  const std::string_view y = number_of(b, b_title, y_scratch);
  if (a.number == Number::kText) return x == y;
  return text::equals_ascii_case_insensitive(x, y);
}

std::uint64_t heading_key_hash(const HeadingMark& mark, std::string_view title) {
  const auto finish = [](std::uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    return hash;
  };
  const std::uint64_t kind = static_cast<std::uint64_t>(mark.word) << 8 | static_cast<std::uint64_t>(mark.number);
  // FNV-1a over the kind and the number.
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](std::uint64_t byte) { hash = (hash ^ (byte & 0xff)) * 1099511628211ull; };
  mix(kind);
  mix(kind >> 8);
  if (mark.number == Number::kValue) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &mark.value, sizeof bits);
    for (int i = 0; i < 8; ++i) mix(bits >> (8 * i));
  } else if (mark.number != Number::kNone) {
    std::string scratch;
    for (const char c : number_of(mark, title, scratch)) {
      mix(static_cast<unsigned char>(mark.number == Number::kLowered ? text::ascii_lower(c) : c));
    }
  }
  return finish(hash);
}

std::optional<SmartHeading> read_smart_heading(std::string_view title) {
  const std::optional<HeadingMark> mark = read_heading_mark(title);
  if (!mark) return std::nullopt;
  SmartHeading heading;
  heading.key = heading_key(*mark, title);
  heading.same = heading_same(*mark, title);
  heading.volume = mark->volume;
  heading.chapter = mark->chapter;
  return heading;
}

std::optional<double> heading_number_value(std::string_view text) {
  // Most headings are digits or Chinese numerals: read those without copies.
  if (const auto value = digit_value(text)) return value;
  if (const auto value = chinese_value(text)) return value;
  // Full-width digits read as ASCII ones.
  std::string ascii;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    const char32_t c = next_code_point(text, at);
    if (c >= U'０' && c <= U'９') ascii.push_back(static_cast<char>('0' + (c - U'０')));
    else ascii.append(text.substr(from, at - from));
  }
  if (ascii.empty()) return std::nullopt;
  if (ascii.find_first_not_of("0123456789") == std::string::npos) return std::strtod(ascii.c_str(), nullptr);
  const std::string low = lowered(ascii);
  for (std::size_t i = 0; i < std::size(kWords); ++i) {
    if (low == kWords[i]) return static_cast<double>(i + 1);
  }
  if (low.find_first_not_of("ivxlcdm") == std::string::npos) {
    double total = 0;
    for (std::size_t i = 0; i < low.size(); ++i) {
      const int value = roman_value(low[i]);
      const int next = i + 1 < low.size() ? roman_value(low[i + 1]) : 0;
      total += value < next ? -value : value;
    }
    return total;
  }
  return chinese_value(ascii);
}

std::string page_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (value == 0) return "0";
  if (value < 0) return joined("-", page_number_text(-value));
  if (std::isinf(value)) return "Infinity";
  if (value < 9007199254740992.0 && value == std::floor(value)) {
    return std::to_string(static_cast<std::uint64_t>(value));
  }
  // The shortest digits that read back as the value, placed as the page places them.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view shown(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = shown.find('e');
  std::string digits;
  for (const char c : shown.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const long exponent = std::strtol(std::string(shown.substr(e + 1)).c_str(), nullptr, 10);
  const long places = exponent + 1;
  const long count = static_cast<long>(digits.size());
  if (count <= places && places <= 21) return digits + std::string(static_cast<std::size_t>(places - count), '0');
  if (places > 0 && places <= 21) return joined(joined(digits.substr(0, places), "."), digits.substr(places));
  std::string out = digits.substr(0, 1);
  if (count > 1) out = joined(joined(out, "."), digits.substr(1));
  return joined(joined(joined(out, "e"), exponent >= 0 ? "+" : "-"), std::to_string(std::labs(exponent)));
}

std::size_t text_columns(std::string_view text) {
  std::size_t columns = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size;) {
    const unsigned char lead = bytes[at];
    if (lead < 0xc0) {
      // ASCII counts one; a stray continuation byte nothing.
      columns += lead < 0x80 ? 1 : 0;
      ++at;
    } else if (lead < 0xe0) {
      ++columns;
      at += 2;
    } else if (lead < 0xf0) {
      // From U+3000 on every character is wide; below, only some punctuation and CJK radicals.
      char32_t c = 0x3000;
      if (lead < 0xe3 && at + 2 < size) c = ((lead & 0x0fu) << 12) | ((bytes[at + 1] & 0x3fu) << 6) | (bytes[at + 2] & 0x3fu);
      columns += lead >= 0xe3 || is_wide_unit(static_cast<char16_t>(c)) ? 2 : 1;
      at += 3;
    } else {
      columns += 4;  // two units, both wide
      at += 4;
    }
  }
  return columns;
}

char16_t first_unit(std::string_view text) {
  std::size_t at = 0;
  const char32_t c = next_code_point(text, at);
  return c >= 0x10000 ? static_cast<char16_t>(0xd800 + ((c - 0x10000) >> 10)) : static_cast<char16_t>(c);
}

char16_t last_unit(std::string_view text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
  std::size_t at = start;
  const char32_t c = next_code_point(text, at);
  return c >= 0x10000 ? static_cast<char16_t>(0xdc00 + ((c - 0x10000) & 0x3ff)) : static_cast<char16_t>(c);
}

}  // namespace sornel::local
