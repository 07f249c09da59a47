#pragma once
// A book's stored chapters, in catalog order, written out as one file.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/database.h"

namespace sornel::library {

struct ExportChapter {
  std::string title;  // the catalog entry's
  std::string url;    // where its text is kept
  bool smart = false;
  bool stored = false;  // false: listed as missing
};

struct ExportBook {
  std::string key;
  std::string title;
  std::vector<ExportChapter> chapters;
};

inline constexpr const char* kNoSuchBook = "书库里没有这本书。";

// The book's catalog entries and where each text is kept (the book's view
// first, the other view when only that one is stored); no text is read: a
// book of tens of thousands of chapters is written one chapter at a time.
Result<ExportBook> gather_export(Database& reader, const std::string& key);

// One stored chapter's text, read as it is written; nothing when it cannot
// be read (the chapter is then marked not stored).
using ChapterText = std::function<std::optional<std::string>(const ExportChapter&)>;

// TXT: UTF-8; the book title, then each stored chapter as a heading line that
// the local reader's split recognises and its text.
Result<Done> export_txt(ExportBook& book, const ChapterText& text, const std::string& path);

// EPUB 3: one XHTML document a chapter, a navigation document, language zh.
Result<Done> export_epub(ExportBook& book, const ChapterText& text, const std::string& path);

// The text `reader` keeps for a chapter of `gather_export`.
std::optional<std::string> stored_text(Database& reader, const ExportChapter& chapter);

// The heading line of the chapter at `index` (from 0): the title itself when
// it already reads as a heading, else "第N章 " before it.
std::string heading_line(std::size_t index, const std::string& title);

}  // namespace sornel::library
