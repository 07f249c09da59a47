#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "library/database.h"
#include "library/library.h"
#include "library/library_file.h"
#include "library/schema.h"
#include "library_test_util.h"

namespace sornel::library {
namespace {

using testing::TempDir;

// Collects the renamed copies in the folder, meaning any name containing ".broken-". Names with
// -wal or -shm are left out, so one moved-aside database counts as one entry.
std::vector<std::string> moved_aside(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find(".broken-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

// Reads in binary mode so the bytes compare exactly with the copy made later.
std::string read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(LibraryFile, AFileOfTheFirstSchemaIsMigratedWithItsChaptersKept) {
  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  {
    // The enclosing block closes this connection before the Library opens the same file.
    auto db = Database::open(path, true);
    ASSERT_TRUE(db) << db.error();
    // Builds only the first schema, so the Library below meets a version-1 file.
    ASSERT_TRUE(migrate(*db, 1));
    auto version = schema_version(*db);
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, 1);
    auto book = ensure_book(*db, "http://example.com/book/", "旧书", "http://example.com/book/", false);
    ASSERT_TRUE(book) << book.error();
    ASSERT_TRUE(store_chapter(*db, *book, "http://example.com/1.html", false,
                              testing::page_answer("http://example.com/1.html", "第1章", "正文")));
  }
  Library library(LibraryOptions{path, {}, {}, {}, {}});
  // The book list reads the queue table, which only the second schema has.
  auto books = library.books();
  ASSERT_TRUE(books) << books.error();
  ASSERT_EQ(books->size(), 1u);
  EXPECT_EQ((*books)[0]["title"], "旧书");
  // The one chapter stored under the first schema is still counted after the upgrade.
  EXPECT_EQ((*books)[0]["stored"], 1);
  auto page = library.page("http://example.com/1.html", false);
  ASSERT_TRUE(page && *page);
  EXPECT_EQ((**page)["text"], "正文");
  // An empty notice and an empty list of renamed files show that the old file was upgraded, not
  // treated as unusable.
  EXPECT_EQ(library.status()["notice"], "");
  EXPECT_TRUE(moved_aside(dir).empty());

  // A second connection reads the schema version the library left in the file.
  auto db = Database::open(path, false);
  ASSERT_TRUE(db);
  EXPECT_EQ(*schema_version(*db), kSchemaVersion);
}

// Files the library cannot use: each is moved aside under a time stamp, kept
// byte for byte, a fresh library works, and the reader is told once.
TEST(LibraryFile, AnUnusableFileIsMovedAsideAndAFreshOneMade) {
  // Pairs a trace label with a function that writes one kind of bad file at the given path.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"not a database",
       [](const std::string& path) {
         // Eight KiB of 'x' and some text give a file with no database header at all.
         std::ofstream(path, std::ios::binary) << std::string(8192, 'x') << "这不是数据库";
       }},
      {"a damaged header",
       [](const std::string& path) {
         {
           auto db = Database::open(path, true);
           ASSERT_TRUE(migrate(*db, kSchemaVersion));
           // Leaves WAL journaling before the connection closes, so that the header overwritten
           // below is the one in the main file.
           ASSERT_TRUE(db->exec("PRAGMA journal_mode = DELETE"));
         }
         std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(0);
         file << "SQLite formet 3";  // the magic string, misspelt
       }},
      {"a newer schema",
       [](const std::string& path) {
         auto db = Database::open(path, true);
         ASSERT_TRUE(migrate(*db, kSchemaVersion));
         // A user_version above the schema this code knows, which the library must not open as its
         // own.
         ASSERT_TRUE(db->exec("PRAGMA user_version = 99"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("library.sqlite3");
    c.make(path);
    // Captured before the Library touches the file, so the renamed copy can be proved unchanged
    // byte for byte.
    const std::string before = read_all(path);

    Library library(LibraryOptions{path, {}, {}, {}, {}});
    auto books = library.books();
    ASSERT_TRUE(books) << books.error();
    EXPECT_TRUE(books->empty());
    const auto status = library.status();
    // The first status call carries the notice; the next call returns it empty, so the reader is
    // told only once.
    EXPECT_NE(status["notice"].get<std::string>().find("新建"), std::string::npos) << status.dump();
    EXPECT_EQ(library.status()["notice"], "") << "told once";

    const auto aside = moved_aside(dir);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_all(dir.file(aside[0])), before);
    // The notice names the renamed copy, so the reader can find the old file.
    EXPECT_NE(status["notice"].get<std::string>().find(aside[0]), std::string::npos);

    // Writing and reading a page shows that the fresh file is usable.
    ASSERT_TRUE(library.keep_page("http://example.com/1.html", false, "book", "书", 
                                  testing::page_answer("http://example.com/1.html", "第1章", "正文")));
    auto page = library.page("http://example.com/1.html", false);
    ASSERT_TRUE(page && *page);
  }
}

TEST(LibraryFile, TheWriterUsesWalAndForeignKeys) {
  TempDir dir;
  // The sub/folder part does not exist yet, so the open must create the missing folders.
  auto opened = open_library_file(dir.file("sub/folder/library.sqlite3"));
  ASSERT_TRUE(opened) << opened.error();
  auto mode = opened->db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode && *mode->step());
  EXPECT_EQ(mode->text(0), "wal");
  auto keys = opened->db.prepare("PRAGMA foreign_keys");
  ASSERT_TRUE(keys && *keys->step());
  EXPECT_EQ(keys->integer(0), 1);
  auto sync = opened->db.prepare("PRAGMA synchronous");
  ASSERT_TRUE(sync && *sync->step());
  EXPECT_EQ(sync->integer(0), 1);  // NORMAL
}

}  // namespace
}  // namespace sornel::library
