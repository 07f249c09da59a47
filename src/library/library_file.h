#pragma once
// Where the library lives, and opening it: a file that cannot be used
// (unreadable, not a database, made by a newer program) is moved aside under
// a time stamp and a fresh one takes its place, with a notice for the reader.
#include <string>

#include "common/result.h"
#include "library/database.h"

namespace sornel::library {

// $XDG_DATA_HOME/com.sornel.reader/library.sqlite3, else under ~/.local/share.
std::string default_library_path();

struct OpenedLibrary {
  Database db;
  std::string notice;  // "" unless the old file was moved aside
};

// The writer's connection: WAL, synchronous=NORMAL, foreign keys, schema up to date.
Result<OpenedLibrary> open_library_file(const std::string& path);

// A reader's connection to a file the writer has opened.
Result<Database> open_reader(const std::string& path);

}  // namespace sornel::library
