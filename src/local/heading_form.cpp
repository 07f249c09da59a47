#include "local/heading_form.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "local/numeral_zero.h"
#include "local/page_text.h"
#include "local/smart_heading.h"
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
  switch (c) {
    case U'一':
    case U'二':
    case U'三':
    case U'四':
    case U'五':
    case U'六':
    case U'七':
    case U'八':
    case U'九':
    case U'十':
    case U'百':
    case U'千':
    case U'万':
    case U'零':
    case U'〇':
    case U'两':
      return true;
    default:
      return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９');
  }
}

bool is_unit(char32_t c) {
  return c == U'章' || c == U'节' || c == U'回' || c == U'卷' || c == U'部' || c == U'篇';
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

struct Form {
  std::string indent;
  bool joined = false;  // the name follows the number with nothing between
  std::size_t columns = 0;
};

// The form of a numbered heading line, or nothing for other lines.
std::optional<Form> form_of(std::string_view line) {
  Form form;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t n = whitespace_at(line, at);
    if (n == 0) break;
    at += n;
  }
  form.indent = std::string(line.substr(0, std::min(at, kIndentBytes)));
  std::string_view shown = trim_page_whitespace(line);
  form.columns = text_columns(shown);
  const std::optional<std::string> zeros = with_numeral_zeros(shown);
  if (zeros) shown = *zeros;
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
    if (text::skip_code_points(shown, i, is_numeral) == 0) return std::nullopt;
    skip_blank();
    if (i >= shown.size()) return std::nullopt;
    if (!is_unit(text::next_code_point(shown, i))) return std::nullopt;
  } else if (shown.size() > 7 && std::equal(shown.begin(), shown.begin() + 7, "chapter",
                                            [](char a, char b) { return (a | 0x20) == b; })) {
    i = 7;
    const std::size_t before = i;
    skip_blank();
    if (i == before || text::skip_code_points(shown, i, is_ascii_word) == 0) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (i < shown.size() && whitespace_at(shown, i) == 0) {
    std::size_t next = i;
    form.joined = !is_separator(text::next_code_point(shown, next));
  }
  return form;
}

// The value most of `values` share when it is clearly the book's own.
template <typename T>
std::optional<T> clear_value(const std::vector<T>& values) {
  std::unordered_map<T, std::size_t> counts;
  for (const T& value : values) ++counts[value];
  for (const auto& [value, count] : counts) {
    if (static_cast<double>(count) >= static_cast<double>(values.size()) * kClearFormShare) return value;
  }
  return std::nullopt;
}

}  // namespace

std::vector<bool> breaks_heading_form(const std::vector<std::string_view>& lines) {
  std::vector<bool> breaks(lines.size(), false);
  std::vector<std::optional<Form>> forms;
  forms.reserve(lines.size());
  std::vector<std::string> indents;
  std::vector<bool> joined;
  std::vector<std::size_t> columns;
  for (std::string_view line : lines) {
    forms.push_back(form_of(line));
    if (!forms.back()) continue;
    indents.push_back(forms.back()->indent);
    joined.push_back(forms.back()->joined);
    columns.push_back(forms.back()->columns);
  }
  if (indents.size() < kMinFormHeadings) return breaks;
  const std::optional<std::string> indent = clear_value(indents);
  const std::optional<bool> join = clear_value(joined);
  std::nth_element(columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(columns.size() / 2),
                   columns.end());
  const std::size_t usual = columns[columns.size() / 2];
  const auto longest =
      std::max(static_cast<std::size_t>(static_cast<double>(usual) * kLongFactor), usual + kLongMargin);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!forms[k]) continue;
    const int broken = (indent && forms[k]->indent != *indent ? 1 : 0) +
                       (join && forms[k]->joined != *join ? 1 : 0) + (forms[k]->columns > longest ? 1 : 0);
    breaks[k] = broken >= 2;
  }
  return breaks;
}

}  // namespace sornel::local
