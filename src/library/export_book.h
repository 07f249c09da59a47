#pragma once
// A book's stored chapters, in catalog order, written out as one file.
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/database.h"

namespace sornel::library {

struct ExportChapter {
  std::string title;  // the catalog entry's
  std::optional<std::string> text;  // nothing when the chapter is not stored
};

struct ExportBook {
  std::string key;
  std::string title;
  std::vector<ExportChapter> chapters;
};

inline constexpr const char* kNoSuchBook = "书库里没有这本书。";

// The book's catalog entries with the stored text of each (the book's view
// first, the other view when only that one is stored).
Result<ExportBook> gather_export(Database& reader, const std::string& key);

// TXT: UTF-8; the book title, then each stored chapter as a heading line that
// the local reader's split recognises and its text.
Result<Done> export_txt(const ExportBook& book, const std::string& path);

// EPUB 3: one XHTML document a chapter, a navigation document, language zh.
Result<Done> export_epub(const ExportBook& book, const std::string& path);

// The heading line of the chapter at `index` (from 0): the title itself when
// it already reads as a heading, else "第N章 " before it.
std::string heading_line(std::size_t index, const std::string& title);

}  // namespace sornel::library
