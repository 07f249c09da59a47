#pragma once
// Chapter headings as readers and catalogs write them, beyond the fixed
// "第…章" / "Chapter N" pattern: "1、", "001.", "章一", "第一三一 名字",
// named parts (序章, 楔子, 番外…), and a short volume name before any of them.
#include <cstddef>
#include <string>
#include <string_view>

namespace sornel::web::smart {

// Headings longer than this (in characters) are taken for prose.
inline constexpr std::size_t kMaxHeadingCharacters = 60;

// Whether a whole short text (trimmed) reads as a chapter heading.
bool is_chapter_heading(std::string_view text);

// Where the first "第<numerals><章节回卷部篇>" starts in `text`, else npos.
std::size_t find_numbered_chapter(std::string_view text);

// A page title without the book and site parts around the chapter: split at
// _ | ｜ - – —, the part that reads as a chapter heading (from its "第…章"
// when a book name stands before it), else the first part.
std::string chapter_title_from(std::string_view title);

}  // namespace sornel::web::smart
