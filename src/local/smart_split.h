#pragma once
// Smart chapters for a local novel (the option "智能提取正文"): a table of
// contents inside the file, body sentences that start like a heading,
// repeated headings, front matter and hard-wrapped lines are read for what
// they are. The result is a LocalBook like the exact split's, whose text is
// the chapters' texts as shown, wrapped lines joined.
#include <cstddef>
#include <string>
#include <vector>

#include "local/local_book.h"

namespace sornel::local {

struct SmartSplit {
  LocalBook book;  // Chapter::line: where each chapter starts in the file
  std::vector<std::size_t> exact_starts;  // the same for the exact split of the file
};

// Splits a decoded text file in the smart way: tables of contents and body
// sentences are not chapters, repeated headings make one, front matter with
// prose is a first chapter "前言", a 卷 line names the chapter after it,
// wrapped lines are joined (nothing between CJK characters, one blank
// between Latin words). Without headings the whole text is one chapter
// named after the file.
SmartSplit split_smart_chapters(std::string text, std::string name);

}  // namespace sornel::local
