/*
 * Splits decoded text into chapters. First every line break becomes "\n", in place. Each line is
 * then passed to a predicate, and the start and line number of each heading are collected.
 * Chapters are built from those headings: each gets a trimmed title cut to kTitleLength and a body
 * span trimmed of page whitespace. is_chapter_heading is the default predicate, and chapter_text
 * maps a chapter's span back to its text.
 */
#include "local/local_book.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "local/page_text.h"
#include "text/ascii.h"

namespace sornel::local {
namespace {

constexpr std::string_view kDi = "第";

// The length of the Chinese numeral or digit at `at`, or 0.
std::size_t numeral_at(std::string_view line, std::size_t at) {
  // An ASCII digit is one byte. Each Chinese numeral is compared as its whole UTF-8 string, and
  // the result is that string's byte length.
  if (line[at] >= '0' && line[at] <= '9') return 1;
  static constexpr std::string_view kNumerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九",
                                                   "十", "百", "千", "万", "零", "〇", "两"};
  for (const auto numeral : kNumerals) {
    // substr stops at the line's end, so a numeral cut off by the end of the line simply fails to
    // compare.
    if (line.substr(at, numeral.size()) == numeral) return numeral.size();
  }
  return 0;
}

std::size_t heading_word_at(std::string_view line, std::size_t at) {
  static constexpr std::string_view kWords[] = {"章", "节", "回", "卷", "部", "篇"};
  for (const auto word : kWords) {
    if (line.substr(at, word.size()) == word) return word.size();
  }
  return 0;
}

std::size_t skip_whitespace(std::string_view line, std::size_t at) {
  while (at < line.size()) {
    const std::size_t n = whitespace_at(line, at);
    if (n == 0) break;
    at += n;
  }
  return at;
}

// After the heading's required part: anything, but U+2028 and U+2029 only
// in the trailing whitespace.
bool rest_fits(std::string_view rest) {
  std::size_t end = rest.size();
  while (end > 0) {
    const std::size_t n = whitespace_before(rest, end);
    if (n == 0) break;
    end -= n;
  }
  const std::string_view body = rest.substr(0, end);
  return body.find("\u2028") == std::string_view::npos && body.find("\u2029") == std::string_view::npos;
}

}  // namespace

bool is_chapter_heading(std::string_view line) {
  std::size_t at = skip_whitespace(line, 0);
  if (at == line.size()) return false;
  if (line.substr(at, kDi.size()) == kDi) {
    // Whitespace may stand between 第 and the number, as in "第 十二 章".
    at = skip_whitespace(line, at + kDi.size());
    const std::size_t digits = at;
    while (at < line.size()) {
      const std::size_t n = numeral_at(line, at);
      if (n == 0) break;
      at += n;
    }
    if (at == digits) return false;
    at = skip_whitespace(line, at);
    // A number with nothing after it, such as "第十二", is no heading.
    if (at == line.size()) return false;
    const std::size_t word = heading_word_at(line, at);
    return word > 0 && rest_fits(line.substr(at + word));
  }
  if (!text::starts_with_ascii_case_insensitive(line.substr(at), "chapter")) return false;
  at += 7;
  const std::size_t blank = at;
  at = skip_whitespace(line, at);
  // At least one whitespace must follow "chapter", so "Chapter12" is refused; only ASCII digits
  // count as its number.
  if (at == blank) return false;
  const std::size_t digits = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  if (at == digits) return false;
  return rest_fits(line.substr(at));
}

std::string strip_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name with no dot or a trailing dot stays whole ("book." stays "book."); ".txt" gives "",
  // which split_at_headings turns into kUntitled.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::string(name);
  return std::string(name.substr(0, dot));
}

void normalise_line_breaks(std::string& text) {
  char* const data = text.data();
  const std::size_t size = text.size();
  // Text without any CR is left untouched.
  const void* found = std::memchr(data, '\r', size);
  if (found == nullptr) return;
  // Runs between breaks move down as whole blocks.
  std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
  std::size_t kept = at;
  while (at < size) {
    // A CR becomes one "\n" at the write position, and a CRLF consumes two bytes. kept never
    // passes at, so the memmove moves text down. For "a\r\nb", "\n" goes to 1 and "b" moves from 3
    // to 2.
    data[kept++] = '\n';
    at += at + 1 < size && data[at + 1] == '\n' ? 2 : 1;
    const void* next = std::memchr(data + at, '\r', size - at);
    const std::size_t stop = next == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(next) - data);
    std::memmove(data + kept, data + at, stop - at);
    kept += stop - at;
    at = stop;
  }
  // The text ends one byte shorter for each CRLF.
  text.resize(kept);
}

LocalBook split_at_headings(std::string text, std::string name,
                            const std::function<bool(std::string_view)>& is_heading) {
  normalise_line_breaks(text);
  LocalBook book{std::move(name), std::move(text), {}, false};
  const std::string_view all = book.text;

  // The span of a chapter's lines, trimmed.
  auto span_of = [&](std::size_t from, std::size_t to, Chapter& chapter) {
    // Two heading lines in a row give to = from - 1; the chapter between them gets an empty span.
    if (to < from) to = from;
    const std::string_view body = trim_page_whitespace(all.substr(from, to - from));
    // An empty body keeps begin at from, so the span stays a valid empty offset.
    chapter.begin = body.empty() ? from : static_cast<std::size_t>(body.data() - all.data());
    chapter.end = chapter.begin + body.size();
  };
  // The headings are found first and the chapters made once they are
  // counted: a book of a great many would otherwise copy its list as it grows.
  struct Heading {
    std::size_t start;
    std::uint32_t line;  // a text has far fewer lines: files are refused long before
  };
  std::vector<Heading> headings;
  // Splitting at "\n" alone is enough after normalisation; text ending in "\n" gives a final empty
  // line, which is tested too.
  for (std::size_t start = 0, line_number = 0;; ++line_number) {
    const std::size_t newline = all.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? all.size() : newline;
    if (is_heading(all.substr(start, end - start))) headings.push_back({start, static_cast<std::uint32_t>(line_number)});
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  // At least one slot is reserved, for the whole-text chapter.
  book.chapters.reserve(std::max<std::size_t>(headings.size(), 1));
  std::size_t body_from = 0;
  for (const Heading& heading : headings) {
    // The chapter before ends with the line before this one.
    if (!book.chapters.empty()) span_of(body_from, heading.start - 1, book.chapters.back());
    const std::size_t newline = all.find('\n', heading.start);
    const std::size_t end = newline == std::string_view::npos ? all.size() : newline;
    Chapter chapter;
    chapter.title = shorten_units(trim_page_whitespace(all.substr(heading.start, end - heading.start)), kTitleLength);
    chapter.line = heading.line;
    book.chapters.push_back(std::move(chapter));
    // For a last line without "\n", end + 1 would pass the text's size, so it is clamped.
    body_from = std::min(end + 1, all.size());
  }
  // The first chapter's span starts after its own heading, so text before that heading falls in no
  // chapter.
  book.headed = !book.chapters.empty();
  if (book.headed) {
    span_of(body_from, all.size(), book.chapters.back());
  } else {
    Chapter whole;
    whole.title = strip_extension(book.name);
    if (whole.title.empty()) whole.title = kUntitled;
    span_of(0, all.size(), whole);
    book.chapters.push_back(std::move(whole));
  }
  return book;
}

LocalBook split_chapters(std::string text, std::string name) {
  return split_at_headings(std::move(text), std::move(name), [](std::string_view line) {
    // Most lines are passed over on their first visible character.
    const std::size_t first = skip_whitespace(line, 0);
    // Lowercasing a byte with | 0x20 lets 'C' and 'c' through the quick check; is_chapter_heading
    // then decides.
    return first < line.size() && (line.substr(first, kDi.size()) == kDi || (line[first] | 0x20) == 'c') &&
           is_chapter_heading(line);
  });
}

std::string_view chapter_text(const LocalBook& book, std::size_t index) {
  // at() throws std::out_of_range for an index past the chapters.
  const Chapter& chapter = book.chapters.at(index);
  const std::string_view body = std::string_view(book.text).substr(chapter.begin, chapter.end - chapter.begin);
  // Without headings the one chapter is the file, shown as it is even when blank.
  if (body.empty() && book.headed) return kEmptyChapter;
  return body;
}

}  // namespace sornel::local
