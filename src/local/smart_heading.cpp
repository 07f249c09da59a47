#include "local/smart_heading.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "local/numeral_zero.h"
#include "local/page_text.h"
#include "text/unicode.h"

namespace sornel::local {
namespace {

using text::next_code_point;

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

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A title read code point by code point; every position is a byte offset.
class Cursor {
 public:
  explicit Cursor(std::string_view title) : title_(title) {
    // The title's rest may hold no line or paragraph separator.
    for (std::size_t at = title.size(); at >= 3; --at) {
      const std::string_view tail = title.substr(at - 3, 3);
      if (tail == "\u2028" || tail == "\u2029") {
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
    if (title_.size() - index < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (lower(title_[index + i]) != word[i]) return false;
    }
    return true;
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
  std::size_t skip_number(std::size_t index) const {
    while (index < title_.size() && is_number_char(at(index))) index = after(index);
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
  while (at < line.size() && is_roman(lower(line.byte(at)))) ++at;
  if (at > from) return line.letter(at) ? std::string_view::npos : at;
  for (const auto word : kWords) {
    if (line.starts_folded(from, word) && !line.letter(from + word.size())) return from + word.size();
  }
  return std::string_view::npos;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// A number's part of a key: its value, or the text when it has none.
std::string number_key(std::string_view text) {
  const auto value = heading_number_value(text);
  return value ? page_number_text(*value) : std::string(text);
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

struct Match {
  std::string key;
  std::size_t rest = 0;  // where the title's words start
  bool volume = false;
  bool chapter = true;
};

std::optional<Match> numbered(const Cursor& line) {
  if (!line.starts(0, "第")) return std::nullopt;
  const std::size_t number = line.skip_blank(3);
  const std::size_t number_end = line.skip_number(number);
  if (number_end == number) return std::nullopt;
  const std::size_t word = line.skip_blank(number_end);
  if (word >= line.size()) return std::nullopt;
  static constexpr std::string_view kUnits[] = {"章", "节", "回", "卷", "部", "篇"};
  for (const auto unit : kUnits) {
    if (!line.starts(word, unit)) continue;
    if (!line.rest_fits(word + 3)) return std::nullopt;
    Match match{joined(unit, number_key(line.slice(number, number_end))), word + 3};
    match.volume = unit == "卷" || unit == "部";
    return match;
  }
  return std::nullopt;
}

std::optional<Match> latin_chapter(const Cursor& line) {
  if (!line.starts_folded(0, "chapter")) return std::nullopt;
  const std::size_t number = line.skip_blank(7);
  if (number == 7) return std::nullopt;
  const std::size_t end = latin_number_end(line, number);
  if (end == std::string_view::npos || !line.rest_fits(end)) return std::nullopt;
  return Match{joined("chapter", number_key(lowered(line.slice(number, end)))), end};
}

// 序章 and its kind: the word, 篇, blanks, a number; the blanks may also
// start the rest when what follows them does not end the word.
std::optional<Match> special(const Cursor& line) {
  static constexpr std::string_view kSpecial[] = {"序章", "楔子", "引子", "尾声", "后记", "番外", "终章"};
  for (const auto word : kSpecial) {
    if (!line.starts(0, word)) continue;
    std::size_t after = word.size();
    if (line.starts(after, "篇")) after += 3;
    const std::size_t blank_end = line.skip_blank(after);
    // The blanks taken greedily, then one fewer each time; a number only after all of them.
    for (std::size_t at = blank_end;;) {
      if (at == blank_end) {
        const std::size_t number_end = line.skip_number(at);
        if (number_end > at && line.word_ends(number_end) && line.rest_fits(number_end)) {
          return Match{joined(word, number_key(line.slice(at, number_end))), number_end};
        }
      }
      if (line.word_ends(at) && line.rest_fits(at)) return Match{std::string(word), at};
      if (at == after) break;
      at = line.before(at);
    }
    return std::nullopt;
  }
  for (const auto word : {std::string_view("prologue"), std::string_view("epilogue")}) {
    if (line.starts_folded(0, word) && !line.letter(word.size()) && line.rest_fits(word.size())) {
      return Match{std::string(word), word.size()};
    }
  }
  return std::nullopt;
}

std::optional<Match> volume(const Cursor& line) {
  if (line.starts(0, "卷")) {
    const std::size_t number = line.skip_blank(3);
    const std::size_t end = line.skip_number(number);
    if (end > number && line.word_ends(end) && line.rest_fits(end)) {
      return Match{joined("volume", line.slice(number, end)), end, true, false};
    }
  }
  for (const auto half : {std::string_view("上"), std::string_view("中"), std::string_view("下")}) {
    if (line.starts(0, half) && (line.starts(3, "卷") || line.starts(3, "部")) && line.word_ends(6) &&
        line.rest_fits(6)) {
      return Match{joined("volume", half), 6, true, false};
    }
  }
  for (const auto word : {std::string_view("volume"), std::string_view("book"), std::string_view("part")}) {
    if (!line.starts_folded(0, word)) continue;
    const std::size_t number = line.skip_blank(word.size());
    if (number == word.size()) return std::nullopt;
    const std::size_t end = latin_number_end(line, number);
    if (end == std::string_view::npos || !line.rest_fits(end)) return std::nullopt;
    return Match{joined("volume", line.slice(number, end)), end, true, false};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SmartHeading> read_smart_heading(std::string_view title) {
  const std::optional<std::string> zeros = with_numeral_zeros(title);
  if (zeros) title = *zeros;
  const Cursor line(title);
  std::optional<Match> match = numbered(line);
  if (!match) match = latin_chapter(line);
  if (!match) match = special(line);
  if (!match) match = volume(line);
  if (!match) return std::nullopt;
  SmartHeading heading;
  heading.same = joined(joined(match->key, "|"), title_words(title.substr(match->rest)));
  heading.key = std::move(match->key);
  heading.volume = match->volume;
  heading.chapter = match->chapter;
  return heading;
}

std::optional<double> heading_number_value(std::string_view text) {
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
  bool units = false;
  for (std::size_t at = 0; at < ascii.size();) {
    const char32_t c = next_code_point(ascii, at);
    if (chinese_unit(c) > 0 || c == U'万') units = true;
  }
  if (!units) {
    // Written digit by digit (一〇一), summed as the page sums them.
    double value = 0;
    for (std::size_t at = 0; at < ascii.size();) {
      const int digit = chinese_digit(next_code_point(ascii, at));
      if (digit < 0) return std::nullopt;
      const double tens = value * 10;
      value = tens + digit;
    }
    return value;
  }
  double total = 0;
  double section = 0;
  double digit = 0;
  for (std::size_t at = 0; at < ascii.size();) {
    const char32_t c = next_code_point(ascii, at);
    if (const int d = chinese_digit(c); d >= 0) {
      digit = d;
    } else if (const int unit = chinese_unit(c); unit > 0) {
      section += (digit != 0 ? digit : 1) * unit;
      digit = 0;
    } else if (c == U'万') {
      total += (section + digit) * 10000;
      section = 0;
      digit = 0;
    } else {
      return std::nullopt;
    }
  }
  return total + section + digit;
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
