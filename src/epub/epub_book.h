#pragma once
// An EPUB read as a local book: the spine's documents as one text of lines,
// split at the book's own contents, or at heading lines like a text file
// where the contents do not name the chapters.
#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"
#include "epub/container.h"
#include "local/local_book.h"

namespace sornel::epub {

inline constexpr const char* kNoText = "电子书中没有可以阅读的正文。";

struct EpubBook {
  local::LocalBook book;                 // Chapter::line: where each chapter starts in the text
  std::vector<std::size_t> exact_starts;  // the same for the exact split
};

// Reads the book at `path` (see Container::open_file for the refusals);
// `smart` is the option 智能提取正文.
Result<EpubBook> open_epub_book(const std::string& path, bool smart);

// The same for an opened container; `name` is the file's name.
Result<EpubBook> read_epub_book(const Container& container, std::string name, bool smart);

}  // namespace sornel::epub
