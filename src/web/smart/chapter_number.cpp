/*
 * Reads the volume and chapter numbers out of a heading. A Reader walks the trimmed heading one
 * code point at a time. numbered() matches "第<numerals><word>" and seeks back when the match
 * fails. numeral_value turns digits or Chinese numerals into a value no larger than kMaxNumber.
 * chapter_number tries a leading "卷<n>" first, then scans for 第-forms (a chapter word ends the
 * scan, a volume word fills an empty volume), then falls back to a bare number, optionally after
 * "章" or "Chapter", at the reader's position.
 */
#include "web/smart/chapter_number.h"

#include <string>

#include "text/numeral_zero.h"
#include "text/unicode.h"
#include "web/element_text.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// Numbers are looked for this far into a heading (in bytes).
constexpr std::size_t kNumberReach = 120;
// Any value above this makes numeral_value return nothing; the cap is below the uint32_t limit, so
// the final casts keep the value.
constexpr std::uint32_t kMaxNumber = 100'000'000;

// Returns -1 for anything that is not a digit, so is_numeral can test digits and units separately.
int digit_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'０' && c <= U'９') return static_cast<int>(c - U'０');
  switch (c) {
    case U'零':
    case U'〇':
      return 0;
    case U'一':
    case U'壹':
      return 1;
    case U'二':
    case U'两':
    case U'贰':
    case U'兩':
      return 2;
    case U'三':
    case U'叁':
      return 3;
    case U'四':
    case U'肆':
      return 4;
    case U'五':
    case U'伍':
      return 5;
    case U'六':
    case U'陆':
      return 6;
    case U'七':
    case U'柒':
      return 7;
    case U'八':
    case U'捌':
      return 8;
    case U'九':
    case U'玖':
      return 9;
    default:
      return -1;
  }
}

// Returns 0 for anything that is not a unit; 万 is the only unit that closes a section in
// numeral_value.
std::uint32_t unit_value(char32_t c) {
  switch (c) {
    case U'十':
    case U'拾':
      return 10;
    case U'百':
    case U'佰':
      return 100;
    case U'千':
    case U'仟':
      return 1000;
    case U'万':
    case U'萬':
      return 10000;
    default:
      return 0;
  }
}

bool is_numeral(char32_t c) { return digit_value(c) >= 0 || unit_value(c) > 0; }

bool is_volume_word(char32_t c) { return c == U'卷' || c == U'部'; }
bool is_chapter_word(char32_t c) {
  return c == U'章' || c == U'节' || c == U'節' || c == U'回' || c == U'话' || c == U'話' || c == U'集' ||
         c == U'篇' || c == U'幕';
}

bool is_number_mark(char32_t c) {
  return c == U'、' || c == U'.' || c == U'．' || c == U':' || c == U'：' || c == U'，' || c == U',' ||
         c == U'-' || c == U'_';
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return at_ >= text_.size(); }
  char32_t peek() const {
    std::size_t next = at_;
    return done() ? U'\0' : text::next_code_point(text_, next);
  }
  void take() { text::next_code_point(text_, at_); }
  void skip_blank() {
    while (!done() && text::is_white_space(peek())) take();
  }
  // A zero written with a look-alike ("一○一") stays in the numeral.
  std::string_view numerals() {
    const std::size_t from = at_;
    text::NumeralZeros zeros;
    while (!done() && is_numeral(zeros.read(peek()))) take();
    return text_.substr(from, at_ - from);
  }
  std::size_t position() const { return at_; }
  void seek(std::size_t at) { at_ = at; }
  std::string_view rest() const { return text_.substr(at_); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// "第<number><word>" at the reader; the word read, or '\0'.
char32_t numbered(Reader& reader, std::optional<std::uint32_t>& value) {
  // The start is kept so that a failed match leaves the reader where it began and the caller can
  // try other readings.
  const std::size_t start = reader.position();
  if (reader.peek() != U'第') return U'\0';
  reader.take();
  reader.skip_blank();
  value = numeral_value(reader.numerals());
  reader.skip_blank();
  const char32_t word = reader.peek();
  // value is nothing when no numerals follow 第, because numeral_value rejects empty text.
  if (!value || !(is_volume_word(word) || is_chapter_word(word))) {
    reader.seek(start);
    return U'\0';
  }
  reader.take();
  return word;
}

}  // namespace

// A first pass checks that every code point is a numeral and notes whether any unit appears;
// without units, the text is read digit by digit.
std::optional<std::uint32_t> numeral_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool units = false;
  text::NumeralZeros signs;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = signs.read(text::next_code_point(text, at));
    if (!is_numeral(c)) return std::nullopt;
    units = units || unit_value(c) > 0;
  }
  std::uint64_t total = 0;
  if (!units) {
    // Digit by digit: "123", "一〇一".
    text::NumeralZeros zeros;
    for (std::size_t at = 0; at < text.size();) {
      // Positional reading: "一〇一" gives 1, then 10, then 101. The check runs after every digit, so
      // the uint64_t never overflows.
      total = total * 10 + static_cast<std::uint64_t>(digit_value(zeros.read(text::next_code_point(text, at))));
      if (total > kMaxNumber) return std::nullopt;
    }
    return static_cast<std::uint32_t>(total);
  }
  // section holds the value below 万, and digit holds the pending digits. For "两百零一", 两 makes digit
  // 2, 百 makes section 200, 零 then 一 make digit 1, giving 201. For "十二", 十 alone counts as 1×10,
  // giving 12. For "三万五千", 万 moves 30000 into total and 千 adds 5000.
  std::uint64_t section = 0;
  std::uint64_t digit = 0;
  text::NumeralZeros zeros;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = zeros.read(text::next_code_point(text, at));
    if (const int d = digit_value(c); d >= 0) {
      digit = digit * 10 + static_cast<std::uint64_t>(d);  // "1百" is rare, "12万" is not
    } else if (const std::uint32_t unit = unit_value(c); unit == 10000) {
      total += (section + digit) * unit;
      section = 0;
      digit = 0;
    } else {
      section += (digit != 0 ? digit : 1) * unit;
      digit = 0;
    }
    if (total + section + digit > kMaxNumber) return std::nullopt;
  }
  return static_cast<std::uint32_t>(total + section + digit);
}

ChapterNumber chapter_number(std::string_view heading) {
  heading = trim_white_space(heading);
  heading = heading.substr(0, std::min(heading.size(), kNumberReach));
  ChapterNumber number;
  Reader reader(heading);
  // "第三卷", "卷三" at the start, then the chapter after it; a volume's or
  // book's name may stand between or before ("第一卷 风起 第3章", "上部 第五十四章").
  std::optional<std::uint32_t> value;
  // A leading "卷" followed by numerals sets the volume; with no numerals, the reader goes back to
  // the start.
  if (reader.peek() == U'卷') {
    reader.take();
    reader.skip_blank();
    number.volume = numeral_value(reader.numerals());
    if (!number.volume) reader.seek(0);
  }
  // The scan walks code point by code point looking for 第-forms. A chapter word returns at once. A
  // volume word fills an empty volume, and when that volume stands at the very start, the reader
  // moves past it so the fallback reads what follows.
  for (std::size_t at = reader.position(); at < heading.size();) {
    if (heading.substr(at).starts_with("第")) {
      Reader numbered_at(heading);
      numbered_at.seek(at);
      if (const char32_t word = numbered(numbered_at, value); word != U'\0') {
        if (is_chapter_word(word)) {
          number.chapter = value;
          return number;
        }
        if (!number.volume) {
          number.volume = value;
          if (at == 0) reader.seek(numbered_at.position());
        }
        at = numbered_at.position();
        continue;
      }
    }
    text::next_code_point(heading, at);
  }
  reader.skip_blank();
  // "006. 名字", "1、名字", "章十一 名字", "Chapter 11".
  const std::string_view rest = reader.rest();
  Reader chapter(rest);
  if (chapter.peek() == U'章') {
    chapter.take();
    chapter.skip_blank();
  } else if (rest.size() > 7 && (rest.substr(0, 7) == "Chapter"sv || rest.substr(0, 7) == "CHAPTER"sv ||
                                 rest.substr(0, 7) == "chapter"sv)) {
    for (int i = 0; i < 7; ++i) chapter.take();
    chapter.skip_blank();
  }
  const std::size_t from = chapter.position();
  const std::string_view digits = chapter.numerals();
  if (digits.empty()) return number;
  const char32_t after = chapter.peek();
  // A bare number with no 章 or Chapter prefix must be followed by the end, whitespace or a number
  // mark; "1984年" therefore gives no chapter.
  if (from == 0 && !(chapter.done() || text::is_white_space(after) || is_number_mark(after))) return number;
  // digits.size() counts bytes, so this limit is five three-byte numerals or fifteen ASCII digits.
  if (from == 0 && digits.size() > 15) return number;
  number.chapter = numeral_value(digits);
  return number;
}

}  // namespace sornel::web::smart
