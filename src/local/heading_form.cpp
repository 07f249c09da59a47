#include "local/heading_form.h"

#include <algorithm>
#include <cstdint>

#include "local/page_text.h"
#include "local/smart_heading.h"
#include "text/ascii.h"
#include "text/chapter_numerals.h"
#include "text/numeral_zero.h"
#include "text/unicode.h"

namespace sornel::local {
namespace {

// Indentation is told apart up to this many bytes.
constexpr std::size_t kIndentBytes = 16;
// A heading is overlong when it is this many times the book's usual length,
// and this many columns beyond it.
constexpr double kLongFactor = 2.0;
constexpr std::size_t kLongMargin = 16;

bool is_numeral(char32_t c) {
  return text::is_chinese_numeral(c) || (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９');
}

bool is_ascii_word(char32_t c) {
  return (c >= U'0' && c <= U'9') || ((c | 0x20) >= U'a' && (c | 0x20) <= U'z');
}

// Punctuation that may separate a heading's number from its name.
bool is_separator(char32_t c) {
  if (c < 0x80) return !is_ascii_word(c);
  return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || c == U'·';
}

// Small: a book may have hundreds of thousands of candidates.
struct Form {
  std::uint32_t columns = 0;
  std::uint8_t indent = 0;  // the indentation's bytes, the line's start
  bool joined = false;  // the name follows the number with nothing between
  bool numbered = false;  // the line is a numbered heading; the rest is unset otherwise
};

// The form of a numbered heading line; not numbered for other lines.
Form form_of(std::string_view line) {
  Form form;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t n = whitespace_at(line, at);
    if (n == 0) break;
    at += n;
  }
  const std::string_view shown = trim_page_whitespace(line);
  std::size_t i = 0;
  const auto skip_blank = [&] {
    while (i < shown.size()) {
      const std::size_t n = whitespace_at(shown, i);
      if (n == 0) break;
      i += n;
    }
  };
  if (shown.starts_with("第")) {
    i = std::string_view("第").size();
    skip_blank();
    text::NumeralZeros zeros;
    if (text::skip_code_points(shown, i, [&zeros](char32_t c) { return is_numeral(zeros.read(c)); }) == 0) {
      return form;
    }
    skip_blank();
    if (i >= shown.size()) return form;
    if (!text::is_chapter_word(text::next_code_point(shown, i))) return form;
  } else if (shown.size() > 7 && text::starts_with_ascii_case_insensitive(shown, "chapter")) {
    i = 7;
    const std::size_t before = i;
    skip_blank();
    if (i == before || text::skip_code_points(shown, i, is_ascii_word) == 0) return form;
  } else {
    return form;
  }
  form.numbered = true;
  form.indent = static_cast<std::uint8_t>(std::min(at, kIndentBytes));
  form.columns = static_cast<std::uint32_t>(text_columns(shown));
  if (i < shown.size() && whitespace_at(shown, i) == 0) {
    std::size_t next = i;
    form.joined = !is_separator(text::next_code_point(shown, next));
  }
  return form;
}

// The value most of the numbered forms share when it is clearly the book's
// own. More than half of them must share it, so the majority vote finds the
// only candidate.
template <typename Get>
auto clear_value(const std::vector<Form>& forms, std::size_t numbered, Get get) -> std::optional<decltype(get(0))> {
  std::optional<decltype(get(0))> candidate;
  std::size_t votes = 0;
  for (std::size_t k = 0; k < forms.size(); ++k) {
    if (!forms[k].numbered) continue;
    if (votes == 0) {
      candidate = get(k);
      votes = 1;
    } else if (get(k) == *candidate) {
      ++votes;
    } else {
      --votes;
    }
  }
  std::size_t count = 0;
  for (std::size_t k = 0; k < forms.size(); ++k) {
    if (forms[k].numbered && get(k) == *candidate) ++count;
  }
  if (static_cast<double>(count) >= static_cast<double>(numbered) * kClearFormShare) return candidate;
  return std::nullopt;
}

}  // namespace

std::vector<bool> breaks_heading_form(std::size_t count, const std::function<std::string_view(std::size_t)>& line) {
  std::vector<bool> breaks(count, false);
  std::vector<Form> forms;
  forms.reserve(count);
  std::vector<std::uint32_t> columns;
  for (std::size_t k = 0; k < count; ++k) {
    forms.push_back(form_of(line(k)));
    if (forms.back().numbered) columns.push_back(forms.back().columns);
  }
  const std::size_t numbered = columns.size();
  if (numbered < kMinFormHeadings) return breaks;
  static_assert(kClearFormShare > 0.5, "the majority vote finds a clear value only");
  const auto indent_of = [&line, &forms](std::size_t k) { return line(k).substr(0, forms[k].indent); };
  const std::optional<std::string_view> indent = clear_value(forms, numbered, indent_of);
  const std::optional<bool> join = clear_value(forms, numbered, [&forms](std::size_t k) { return forms[k].joined; });
  std::nth_element(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(columns.size() / 2),
                   columns.end());
  const std::size_t usual = columns[columns.size() / 2];
  const auto longest =
      std::max(static_cast<std::size_t>(static_cast<double>(usual) * kLongFactor), usual + kLongMargin);
  for (std::size_t k = 0; k < count; ++k) {
    if (!forms[k].numbered) continue;
    const int broken = (indent && indent_of(k) != *indent ? 1 : 0) + (join && forms[k].joined != *join ? 1 : 0) +
                       (forms[k].columns > longest ? 1 : 0);
    breaks[k] = broken >= 2;
  }
  return breaks;
}

}  // namespace sornel::local
