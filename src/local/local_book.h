#pragma once
// A local novel split into chapters at its heading lines, kept whole as it
// was decoded but with every line break as "\n": a chapter is a span of that
// text.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sornel::local {

// Titles are cut to this many UTF-16 units, as the page counts.
inline constexpr std::size_t kTitleLength = 300;
// The text of a chapter with nothing under its heading.
inline constexpr std::string_view kEmptyChapter = "（本章暂无正文）";
// The title of a book without headings whose file name gives none.
inline constexpr std::string_view kUntitled = "正文";

struct Chapter {
  std::string title;
  std::size_t begin = 0;  // the text, trimmed, in LocalBook::text (bytes)
  std::size_t end = 0;
  std::size_t line = 0;  // where the chapter starts (its heading), counting lines from 0
};

struct LocalBook {
  std::string name;     // the file name, extension kept
  std::string text;  // the decoded file (UTF-8), every CRLF or CR as "\n"
  std::vector<Chapter> chapters;  // never empty
  bool headed = false;  // split at headings, rather than one chapter for the whole file
};

// Whether one line (no line break in it) is a chapter heading: 第, a number
// (digits or Chinese numerals), one of 章节回卷部篇 and anything, or
// "chapter" (any case), whitespace and digits and anything; whitespace
// around it is allowed, U+2028 and U+2029 only there.
bool is_chapter_heading(std::string_view line);

// Every CRLF, then every CR, becomes "\n", as the page splits lines.
void normalise_line_breaks(std::string& text);

// Splits a decoded text file; text before the first heading belongs to no
// chapter. Without headings the whole text is one chapter named after the
// file (without its extension).
LocalBook split_chapters(std::string text, std::string name);

// The same split at the lines `is_heading` accepts (each line without its
// line break); split_chapters is this with is_chapter_heading.
LocalBook split_at_headings(std::string text, std::string name,
                            const std::function<bool(std::string_view)>& is_heading);

// A chapter's text as the page shows it: its span, or kEmptyChapter when
// that is empty under a heading.
std::string_view chapter_text(const LocalBook& book, std::size_t index);

// The name without its final extension ("第一卷.txt" gives "第一卷").
std::string strip_extension(std::string_view name);

}  // namespace sornel::local
