#pragma once
// An EPUB read as a local book: the spine's documents as one text of lines,
// split at the book's own contents, or at heading lines like a text file
// where the contents do not name the chapters.
#include <cstddef>
#include <memory>
#include <optional>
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

// One chapter, had before the whole book was read.
struct ChapterAhead {
  std::size_t index = 0;
  std::string title;
  std::string text;  // as local::chapter_text gives it
};

// An EPUB read a document at a time: one chapter can be had from the
// documents it spans, and the whole book once all of them are read.
class EpubReading {
 public:
  // Reads the package and the contents; the refusals of read_epub_book.
  static Result<std::unique_ptr<EpubReading>> start(Container container, bool smart);
  // The same for a container that outlives the reading.
  static Result<std::unique_ptr<EpubReading>> start_in(const Container& container, bool smart);
  ~EpubReading();
  EpubReading(const EpubReading&) = delete;
  EpubReading& operator=(const EpubReading&) = delete;

  // Chapter `index` as the book's contents split it in this view, from the
  // documents that hold it (and those before it whose chapters only their
  // text tells); nothing competes with drawing it. None when the book ends
  // first, or when what was read looks split at heading lines rather than by
  // the contents. Only the whole book settles its split: the caller
  // compares what finish() gives with this. Once only, before finish().
  std::optional<ChapterAhead> chapter_ahead(std::size_t index);
  // Reads the rest and splits the whole book exactly as read_epub_book;
  // once only.
  Result<EpubBook> finish(std::string name);

 private:
  struct State;
  explicit EpubReading(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace sornel::epub
