#include "web/smart/chapter_heading.h"

#include <array>
#include <vector>

#include "text/ascii.h"
#include "text/chapter_numerals.h"
#include "text/unicode.h"
#include "web/chapter_title.h"
#include "web/element_text.h"
#include "web/smart/title_parts.h"
#include "web/words.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// Parts of a book that are chapters without a number.
constexpr std::array kNamedParts{"序章"sv, "序言"sv, "序幕"sv, "楔子"sv, "引子"sv,   "引言"sv,   "前言"sv,
                                 "番外"sv, "尾声"sv, "尾聲"sv, "终章"sv, "終章"sv,   "后记"sv,   "後記"sv,
                                 "大结局"sv, "大結局"sv, "完本感言"sv, "上架感言"sv, "PROLOGUE"sv, "EPILOGUE"sv};

// A short volume name ("上部", "正文", "卷一") may stand before the heading.
constexpr std::size_t kMaxVolumePrefix = 10;

// The exact pattern's numerals and their formal (financial) forms.
bool is_chinese_numeral(char32_t c) {
  if (text::is_chinese_numeral(c)) return true;
  switch (c) {
    case U'壹': case U'贰': case U'叁': case U'肆': case U'伍': case U'陆': case U'柒': case U'捌':
    case U'玖': case U'拾': case U'佰': case U'仟': case U'萬': case U'兩':
      return true;
    default:
      return false;
  }
}

bool is_digit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'); }
bool is_numeral(char32_t c) { return is_digit(c) || is_chinese_numeral(c); }

bool is_heading_word(char32_t c) {
  return text::is_chapter_word(c) || c == U'節' || c == U'话' || c == U'話' || c == U'集' || c == U'幕';
}

bool is_number_mark(char32_t c) {
  return c == U'、' || c == U'.' || c == U'．' || c == U':' || c == U'：' || c == U'，' || c == U',';
}

char32_t at(std::string_view text, std::size_t& index) {
  return index < text.size() ? text::next_code_point(text, index) : U'\0';
}

// "第<numerals><heading word>": the exact pattern's head.
bool numbered_with_word(std::string_view text, std::size_t index) {
  if (!text.substr(index).starts_with("第")) return false;
  index += "第"sv.size();
  text::skip_code_points(text, index, text::is_white_space);
  if (text::skip_code_points(text, index, is_numeral) == 0) return false;
  text::skip_code_points(text, index, text::is_white_space);
  return is_heading_word(at(text, index));
}

// Whether a heading starts at `index` of `text`.
bool heading_at(std::string_view text, std::size_t index) {
  const std::string_view rest = text.substr(index);
  if (is_chapter_title(rest) || numbered_with_word(text, index)) return true;
  std::size_t i = index;
  const char32_t first = at(text, i);
  if (first == U'第' || first == U'章' || first == U'卷') {
    // "第一三一 名字", "章十一 名字": numerals, then a break or the end.
    if (text::skip_code_points(text, i, is_numeral) == 0) return false;
    if (i == text.size()) return true;
    std::size_t after = i;
    const char32_t next = at(text, after);
    return text::is_white_space(next) || is_number_mark(next);
  }
  if (is_digit(first)) {
    // "1、名字", "001. 名字": at most five digits, a number mark, then not a digit ("1.5" is a number).
    i = index;
    if (text::skip_code_points(text, i, is_digit) > 5) return false;
    if (i == text.size()) return true;
    if (!is_number_mark(at(text, i))) return false;
    if (i == text.size()) return true;
    std::size_t after = i;
    return !is_digit(at(text, after));
  }
  if (text::starts_with_ascii_case_insensitive(rest, "CHAPTER")) return true;
  for (std::string_view part : kNamedParts) {
    if (text::starts_with_ascii_case_insensitive(rest, part)) return true;  // the Chinese names compare as bytes
  }
  return false;
}

// The separators of a title's chapter, book and site parts.
constexpr std::array kTitleSeparators{"_"sv, "|"sv, "｜"sv, "-"sv, "–"sv, "—"sv, "－"sv};

}  // namespace

bool is_chapter_heading(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty() || scalar_count(text) > kMaxHeadingCharacters) return false;
  if (text.find('\n') != std::string_view::npos) return false;
  if (heading_at(text, 0)) return true;
  // A volume name, whitespace, then the heading.
  std::size_t index = 0;
  std::size_t characters = 0;
  while (index < text.size() && characters <= kMaxVolumePrefix) {
    std::size_t next = index;
    const char32_t c = text::next_code_point(text, next);
    if (text::is_white_space(c)) {
      text::skip_code_points(text, next, text::is_white_space);
      return next < text.size() && heading_at(text, next);
    }
    index = next;
    ++characters;
  }
  return false;
}

std::size_t find_numbered_chapter(std::string_view text) {
  for (std::size_t index = text.find("第"); index != std::string_view::npos; index = text.find("第", index + 1)) {
    if (numbered_with_word(text, index)) return index;
  }
  return std::string_view::npos;
}

std::string chapter_title_from(std::string_view title) {
  const std::vector<std::string_view> parts = title_parts(title, kTitleSeparators);
  if (parts.empty()) return {};
  for (std::string_view part : parts) {
    if (is_chapter_heading(part) || find_numbered_chapter(part) != std::string_view::npos) {
      if (heading_at(part, 0)) return std::string(part);
      const std::size_t from = find_numbered_chapter(part);
      if (from != std::string_view::npos) return std::string(part.substr(from));
      return std::string(part);
    }
  }
  return std::string(parts.front());
}

}  // namespace sornel::web::smart
