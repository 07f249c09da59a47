#include "web/chapter_title.h"

#include <unicode/uchar.h>

#include "text/ascii.h"
#include "text/chapter_numerals.h"
#include "text/unicode.h"

// NOTE: matched by hand rather than by a regex engine: every class of the
// pattern is disjoint from the one after it, so one forward pass decides, and
// nothing re-validates or converts the text on each of thousands of calls.
// Nothing in the pattern has a case variant outside ASCII ("chapter" has no
// non-ASCII letter folding to it), so case-insensitivity is ASCII folding.

namespace sornel::web {

namespace {

bool is_numeral(char32_t c) { return (c >= U'0' && c <= U'9') || text::is_chinese_numeral(c); }

bool is_decimal_digit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

// ".*$": the rest holds no line feed.
bool rest_is_one_line(std::string_view text, std::size_t index) {
  return text.find('\n', index) == std::string_view::npos;
}

}  // namespace

bool is_chapter_title(std::string_view text) {
  constexpr std::string_view di = "第";
  std::size_t index = 0;
  if (text.starts_with(di)) {
    index = di.size();
    text::skip_code_points(text, index, text::is_white_space);
    if (text::skip_code_points(text, index, is_numeral) == 0) return false;
    text::skip_code_points(text, index, text::is_white_space);
    if (index == text.size()) return false;
    std::size_t at = index;
    if (!text::is_chapter_word(text::next_code_point(text, at))) return false;
    return rest_is_one_line(text, at);
  }
  if (text::starts_with_ascii_case_insensitive(text, "chapter")) {
    index = 7;
    if (text::skip_code_points(text, index, text::is_white_space) == 0) return false;
    if (text::skip_code_points(text, index, is_decimal_digit) == 0) return false;
    return rest_is_one_line(text, index);
  }
  return false;
}

}  // namespace sornel::web
