/*
 * Builds one text for the page from a book's chapter list: a "step TAB title" line for each
 * chapter, then a block of exact-start lines. The block is added only when the exact starts differ
 * from the chapters' starts or are asked for.
 */
#include "app/chapter_list.h"

#include <charconv>

namespace sornel::app {

namespace {

void append_step(std::string& out, std::size_t from, std::size_t to) {
  // A backward step gets a leading minus: going from 10 to 7 writes "-3".
  if (to < from) {
    out += '-';
    std::swap(from, to);
  }
  // Twenty-four characters hold every decimal digit of any 64-bit size.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, to - from).ptr;
  out.append(digits, end);
}

void append_title(std::string& out, const std::string& title) {
  // A title with nothing to escape is appended whole, skipping the loop over its characters.
  if (title.find_first_of("\\\t\r\n") == std::string::npos) {
    out += title;
    return;
  }
  for (char c : title) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
}

}  // namespace

std::string chapter_list_text(const local::LocalBook& book, const std::vector<std::size_t>& exact_starts,
                              bool always_exact) {
  std::string out;
  std::size_t size = 0;
  for (const auto& chapter : book.chapters) size += chapter.title.size() + 4;
  out.reserve(size + exact_starts.size() * 3);
  std::size_t last = 0;
  // Only equal counts can match, so `same` stays false when the sizes differ. The && below then
  // never reads exact_starts past its end.
  bool same = exact_starts.size() == book.chapters.size();
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    const auto& chapter = book.chapters[i];
    if (i > 0) out += '\n';
    append_step(out, last, chapter.line);
    last = chapter.line;
    out += '\t';
    append_title(out, chapter.title);
    same = same && exact_starts[i] == chapter.line;
  }
  if (same && !always_exact) return out;
  last = 0;
  for (std::size_t start : exact_starts) {
    if (!out.empty()) out += '\n';
    append_step(out, last, start);
    last = start;
  }
  return out;
}

}  // namespace sornel::app
