#pragma once
// The heading forms the smart chapters accept, and the numbers they carry.
// Lines are decoded text (UTF-8); widths and lengths are counted in UTF-16
// units as the page counts them, so a line reads the same here and there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sornel::local {

// What a trimmed line is as a heading.
struct SmartHeading {
  std::string key;   // the unit and the number's value, e.g. "章12" or "volume上"
  std::string same;  // the key and the title's words, for telling repeats
  bool volume = false;   // groups chapters (卷, 部, 上卷, Volume …)
  bool chapter = true;   // may be a chapter itself (an exact 第…卷 line is)
};

// The heading a trimmed line reads as, or nothing: 第 and a number (digits,
// full-width digits, Chinese numerals, a zero also as a look-alike: see
// text/numeral_zero.h) with 章节回卷部篇; Chapter and a
// number, Roman numeral or English number word; 序章 楔子 引子 尾声 后记 番外
// 终章 (篇, a number); Prologue, Epilogue; 卷 and a number; 上卷 中部 …;
// Volume, Book or Part and a number.
std::optional<SmartHeading> read_smart_heading(std::string_view title);

// How many words a heading key may start with.
inline constexpr std::size_t kHeadingWords = 17;

// A heading as read, before its key is written out: a book has a great many
// and compares them by key, which these parts tell without building strings.
struct HeadingMark {
  enum class Number : std::uint8_t {
    kNone,   // a bare word (序章, Prologue)
    kValue,  // the number's value
    kText,   // the number as written
    kLowered,  // the number as written, ASCII letters in lower case
  };
  double value = 0;
  std::uint32_t number_begin = 0;  // the number in the title (bytes)
  std::uint32_t number_end = 0;
  std::uint32_t rest = 0;  // where the title's words start
  std::uint8_t word = 0;   // the unit or heading word the key starts with, below kHeadingWords
  Number number = Number::kNone;
  bool volume = false;
  bool chapter = true;
};

// What read_smart_heading reads, as parts.
std::optional<HeadingMark> read_heading_mark(std::string_view title);

// A mark's SmartHeading::key and SmartHeading::same.
std::string heading_key(const HeadingMark& mark, std::string_view title);
std::string heading_same(const HeadingMark& mark, std::string_view title);

// Whether two marks (each with its title) have the same key, and a hash that
// agrees with it.
bool same_heading_key(const HeadingMark& a, std::string_view a_title, const HeadingMark& b,
                      std::string_view b_title);
std::uint64_t heading_key_hash(const HeadingMark& mark, std::string_view title);

// The value of a heading number: ASCII or full-width digits, Chinese
// numerals with or without units (十二, 一〇一, 两百零一), a Roman numeral or
// an English number word (lower case). Nothing when it is none of these. A
// long run of digits is as large as a double holds it, as the page reads it.
std::optional<double> heading_number_value(std::string_view text);

// A number as the page writes it: integers in full below 1e21, else with an exponent.
std::string page_number_text(double value);

// Columns of a text: a CJK character or its punctuation counts two, each
// half of a surrogate pair two.
std::size_t text_columns(std::string_view text);

// The first and last UTF-16 unit of a non-empty text, as the page reads them.
char16_t first_unit(std::string_view text);
char16_t last_unit(std::string_view text);

// Whether one UTF-16 unit is wide: CJK text, general punctuation, surrogates.
inline bool is_wide_unit(char16_t unit) { return unit >= 0x2e80 || (unit >= 0x2010 && unit < 0x2070); }

}  // namespace sornel::local
