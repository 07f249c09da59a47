#include "library/schema.h"

#include <string>

namespace sornel::library {

namespace {

// migrations[n] brings schema n to n + 1.
constexpr const char* kMigrations[] = {
    // 1: books, the chapters read, the catalogs seen. A record is the
    // command's answer as JSON, deflated.
    R"sql(
CREATE TABLE books(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  title TEXT NOT NULL DEFAULT '',
  catalog_url TEXT NOT NULL DEFAULT '',
  smart INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE chapters(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL,
  smart INTEGER NOT NULL,
  book_id INTEGER NOT NULL REFERENCES books(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  final_url TEXT NOT NULL,
  text_bytes INTEGER NOT NULL,
  record BLOB NOT NULL,
  stored_at INTEGER NOT NULL,
  UNIQUE(url, smart));
CREATE INDEX chapters_by_book ON chapters(book_id);
CREATE TABLE catalogs(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL,
  smart INTEGER NOT NULL,
  book_id INTEGER REFERENCES books(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  entry_count INTEGER NOT NULL,
  record BLOB NOT NULL,
  stored_at INTEGER NOT NULL,
  UNIQUE(url, smart));
CREATE INDEX catalogs_by_book ON catalogs(book_id);
)sql",
    // 2: the download queue of whole books, and each book's caching state.
    R"sql(
CREATE TABLE queue(
  id INTEGER PRIMARY KEY,
  book_id INTEGER NOT NULL REFERENCES books(id) ON DELETE CASCADE,
  url TEXT NOT NULL,
  smart INTEGER NOT NULL,
  position INTEGER NOT NULL,
  failed INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  error TEXT NOT NULL DEFAULT '',
  UNIQUE(book_id, url, smart));
CREATE INDEX queue_by_book ON queue(book_id, position);
ALTER TABLE books ADD COLUMN cache_state TEXT NOT NULL DEFAULT '';
ALTER TABLE books ADD COLUMN cache_total INTEGER NOT NULL DEFAULT 0;
)sql",
};

// Adding a schema step means adding one entry to each array and raising kSchemaVersion; these
// asserts catch an array left behind.
static_assert(std::size(kMigrations) == kSchemaVersion);

// user_version cannot take a bound parameter; the numbers are ours.
constexpr const char* kSetVersion[] = {"PRAGMA user_version = 1", "PRAGMA user_version = 2"};
static_assert(std::size(kSetVersion) == kSchemaVersion);

}  // namespace

Result<int> schema_version(Database& db) {
  auto statement = db.prepare("PRAGMA user_version");
  if (!statement) return fail(statement.error());
  auto row = statement->step();
  if (!row) return fail(row.error());
  // A fresh SQLite file reads 0 here, so every migration runs on it.
  return static_cast<int>(statement->integer(0));
}

Result<int> usable_schema_version(Database& db) {
  auto version = schema_version(db);
  if (!version) return fail(version.error());
  // Older files pass and are migrated; only a number above kSchemaVersion fails, with that number
  // in the message.
  if (*version > kSchemaVersion) {
    return fail("书库由更新版本的 Sornel 建立（版本 " + std::to_string(*version) + "）");
  }
  return *version;
}

Result<Done> migrate(Database& db, int target) {
  auto version = usable_schema_version(db);
  if (!version) return fail(version.error());
  // Example: a file at version 1 runs only kMigrations[1] and becomes 2, and at 2 the loop does
  // nothing. target must not exceed kSchemaVersion, the length of both arrays.
  for (int from = *version; from < target; ++from) {
    Transaction transaction(db);
    if (auto begun = transaction.begin(); !begun) return begun;
    if (auto made = db.exec(kMigrations[from]); !made) return made;
    if (auto set = db.exec(kSetVersion[from]); !set) return set;
    if (auto committed = transaction.commit(); !committed) return committed;
  }
  return Done{};
}

}  // namespace sornel::library
