#include "local/local_book.h"

#include <algorithm>
#include <utility>

#include "local/utf16_text.h"

namespace sornel::local {
namespace {

bool is_numeral(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return true;
  static constexpr std::u16string_view kNumerals = u"一二三四五六七八九十百千万零〇两";
  return kNumerals.find(unit) != std::u16string_view::npos;
}

bool is_heading_word(char16_t unit) { return std::u16string_view(u"章节回卷部篇").find(unit) != std::u16string_view::npos; }

bool is_line_separator(char16_t unit) { return unit == 0x2028 || unit == 0x2029; }

std::size_t skip_whitespace(std::u16string_view line, std::size_t at) {
  while (at < line.size() && is_page_whitespace(line[at])) ++at;
  return at;
}

// After the heading's required part: anything, but U+2028 and U+2029 only
// in the trailing whitespace.
bool rest_fits(std::u16string_view rest) {
  std::size_t end = rest.size();
  while (end > 0 && is_page_whitespace(rest[end - 1])) --end;
  for (std::size_t i = 0; i < end; ++i) {
    if (is_line_separator(rest[i])) return false;
  }
  return true;
}

bool starts_with_chapter_word(std::u16string_view line, std::size_t at) {
  static constexpr std::u16string_view kWord = u"chapter";
  if (line.size() - at < kWord.size()) return false;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    const char16_t unit = line[at + i];
    // ASCII letters only: no other letter folds to these.
    if (unit != kWord[i] && unit != kWord[i] - 0x20) return false;
  }
  return true;
}

}  // namespace

bool is_chapter_heading(std::u16string_view line) {
  std::size_t at = skip_whitespace(line, 0);
  if (at == line.size()) return false;
  if (line[at] == u'第') {
    at = skip_whitespace(line, at + 1);
    const std::size_t digits = at;
    while (at < line.size() && is_numeral(line[at])) ++at;
    if (at == digits) return false;
    at = skip_whitespace(line, at);
    if (at == line.size() || !is_heading_word(line[at])) return false;
    return rest_fits(line.substr(at + 1));
  }
  if (!starts_with_chapter_word(line, at)) return false;
  at += 7;
  const std::size_t blank = at;
  at = skip_whitespace(line, at);
  if (at == blank) return false;
  const std::size_t digits = at;
  while (at < line.size() && line[at] >= u'0' && line[at] <= u'9') ++at;
  if (at == digits) return false;
  return rest_fits(line.substr(at));
}

std::string strip_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::string(name);
  return std::string(name.substr(0, dot));
}

LocalBook split_chapters(std::u16string text, std::string name) {
  LocalBook book{std::move(name), {}, {}};
  // Line breaks as the page splits them: CRLF, then CR, then LF.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t unit = text[i];
    if (unit == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      unit = u'\n';
    }
    text[kept++] = unit;
  }
  text.resize(kept);
  book.text = std::move(text);
  const std::u16string_view all = book.text;

  // The span of a chapter's lines, trimmed.
  auto span_of = [&](std::size_t from, std::size_t to, Chapter& chapter) {
    if (to < from) to = from;
    const std::u16string_view body = trim_page_whitespace(all.substr(from, to - from));
    chapter.begin = body.empty() ? from : static_cast<std::size_t>(body.data() - all.data());
    chapter.end = chapter.begin + body.size();
  };
  std::size_t body_from = 0;
  std::size_t line_number = 0;
  for (std::size_t start = 0;; ++line_number) {
    const std::size_t newline = all.find(u'\n', start);
    const std::size_t end = newline == std::u16string_view::npos ? all.size() : newline;
    const std::u16string_view line = all.substr(start, end - start);
    // Most lines are passed over on their first visible character.
    const std::size_t first = skip_whitespace(line, 0);
    if (first < line.size() && (line[first] == u'第' || (line[first] | 0x20) == u'c') && is_chapter_heading(line)) {
      // The chapter before ends with the line before this one.
      if (!book.chapters.empty()) span_of(body_from, start - 1, book.chapters.back());
      Chapter chapter;
      chapter.title = shorten_units(trim_page_whitespace(line), kTitleLength);
      chapter.line = line_number;
      book.chapters.push_back(std::move(chapter));
      body_from = std::min(end + 1, all.size());
    }
    if (newline == std::u16string_view::npos) break;
    start = newline + 1;
  }
  book.headed = !book.chapters.empty();
  if (book.headed) {
    span_of(std::min(body_from, all.size()), all.size(), book.chapters.back());
  } else {
    Chapter whole;
    const std::string title = strip_extension(book.name);
    whole.title = title.empty() ? std::u16string(kUntitled) : to_utf16(title);
    span_of(0, all.size(), whole);
    book.chapters.push_back(std::move(whole));
  }
  return book;
}

std::u16string_view chapter_text(const LocalBook& book, std::size_t index) {
  const Chapter& chapter = book.chapters.at(index);
  const std::u16string_view body = std::u16string_view(book.text).substr(chapter.begin, chapter.end - chapter.begin);
  // Without headings the one chapter is the file, shown as it is even when blank.
  if (body.empty() && book.headed) return kEmptyChapter;
  return body;
}

}  // namespace sornel::local
