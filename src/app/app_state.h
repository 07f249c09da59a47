#pragma once
// The native core's one shared state: the auto-hide record behind its lock,
// and the flag that the program is ending.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "app/breakable_lock.h"
#include "autohide/auto_hide_state.h"
#include "autohide/window_access.h"
#include "epub/epub_book.h"
#include "library/held_answers.h"
#include "library/library.h"
#include "local/book_shelf.h"

namespace sornel::app {

using autohide::AutoHideState;

// Makes the library once, from whichever thread asks first. Opening the file
// happens on the library's own thread: making it never waits for the disk.
class LibraryHolder {
 public:
  library::Library& get();
  // The file's place for this run (tests); before the first get() only.
  void set_path(std::string path) { path_ = std::move(path); }

 private:
  std::once_flag once_;
  std::string path_;
  std::unique_ptr<library::Library> library_;
};

// An EPUB whose first chapter went to the page before the rest was read:
// the rest is read when the page asks for the book's list.
struct EpubOpening {
  std::mutex reading_lock;  // the reading goes to one finish only
  std::unique_ptr<epub::EpubReading> reading;  // gone once finished
  std::string name;
  bool smart = false;
  epub::ChapterAhead shown;
};

struct AppState {
  BreakableLock<AutoHideState> auto_hide;
  // The local book each window reads, split by the core.
  local::BookShelf books;
  local::Shelf<EpubOpening> openings;
  // The offline library, made on first use (or at start), and the last
  // downloads each window may ask it to keep.
  LibraryHolder library;
  library::HeldAnswers held_answers;
  // Set once, never reset; read without the lock.
  std::atomic<bool> quitting{false};
};

// The auto-hide code's view of the lock.
autohide::StateAccess auto_hide_access(AppState& state);

// For the test hook: {"auto_hide": {...fields, "broken"}, "quitting"}.
nlohmann::ordered_json to_json(AppState& state);

}  // namespace sornel::app
