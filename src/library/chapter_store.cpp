/*
 * Stores and reads back the JSON answers of chapter and catalog downloads, keyed by address and
 * view (exact or smart), and maintains the books table they belong to. Records are JSON text
 * passed through compress into a blob. They come back parsed, with storedAt added from the row,
 * and a record that does not decompress or parse reads as absent. Functions work through the
 * database's cached statements. Readers bind ?1 as the address and ?2 as the view flag, and they
 * reset a statement after reading so the next call can reuse it.
 */
#include "library/chapter_store.h"

#include <chrono>

#include "library/compression.h"

namespace sornel::library {

namespace {

// Missing or non-string members give the empty string, which callers take as no value.
std::string text_of(const Json& answer, const char* key) {
  auto found = answer.find(key);
  return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A stored record back as the command answered it, or nothing when damaged.
std::optional<Json> record_of(const std::string& blob, std::int64_t stored_at) {
  auto bytes = decompress(blob);
  if (!bytes) return std::nullopt;
  // Parsing without exceptions turns bad JSON into a discarded value instead of a throw.
  Json record = Json::parse(*bytes, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  // stored_at comes from the row, not from the record, so it is added on every read.
  record["storedAt"] = stored_at;
  return record;
}

// The record `select` finds for an address and view (a chapter's or a catalog's).
Result<std::optional<Json>> read_record(Database& db, const char* select_sql, const std::string& url,
                                        bool smart) {
  auto select = db.cached(select_sql);
  if (!select) return fail(select.error());
  (*select)->bind(1, url).bind(2, smart ? 1 : 0);
  auto row = (*select)->step();
  if (!row) return fail(row.error());
  std::optional<Json> record;
  // A damaged record gives the same empty optional as a missing row, not an error.
  if (*row) record = record_of((*select)->blob(0), (*select)->integer(1));
  (*select)->reset();
  return record;
}

}  // namespace

std::int64_t now_ms() {
  // Milliseconds since the system clock's epoch, used for stored_at and updated_at.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<std::optional<std::int64_t>> find_book(Database& db, const std::string& key) {
  auto select = db.cached("SELECT id FROM books WHERE key = ?1");
  if (!select) return fail(select.error());
  (*select)->bind(1, key);
  auto row = (*select)->step();
  if (!row) return fail(row.error());
  std::optional<std::int64_t> id;
  if (*row) id = (*select)->integer(0);
  (*select)->reset();
  return id;
}

Result<std::int64_t> ensure_book(Database& db, const std::string& key, const std::string& title,
                                 const std::string& catalog_url, bool smart) {
  // On conflict, an empty title keeps the stored one, and an empty catalog_url keeps both the
  // stored address and the stored view flag; updated_at is set only on insert.
  auto upsert = db.cached(
      "INSERT INTO books(key, title, catalog_url, smart, updated_at) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key) DO UPDATE SET "
      "title = CASE WHEN ?2 <> '' THEN ?2 ELSE title END, "
      "catalog_url = CASE WHEN ?3 <> '' THEN ?3 ELSE catalog_url END, "
      "smart = CASE WHEN ?3 <> '' THEN ?4 ELSE smart END");
  if (!upsert) return fail(upsert.error());
  (*upsert)->bind(1, key).bind(2, title).bind(3, catalog_url).bind(4, smart ? 1 : 0).bind(5, now_ms());
  if (auto done = (*upsert)->run(); !done) return fail(done.error());
  // The id is read back by key, because the update path inserts no row whose id could be taken.
  auto id = find_book(db, key);
  if (!id) return fail(id.error());
  if (!*id) return fail("书目未能保存");
  return **id;
}

Result<bool> store_chapter(Database& db, std::int64_t book_id, const std::string& url, bool smart,
                           const Json& answer) {
  const std::string text = text_of(answer, "text");
  // An answer without text writes nothing and reports false.
  if (text.empty()) return false;
  // The replace handler keeps dump from throwing on invalid UTF-8 in the answer.
  const std::string record = compress(answer.dump(-1, ' ', false, Json::error_handler_t::replace));
  const std::int64_t now = now_ms();
  // Replaces any earlier record of the same address and view and moves it to this book; text_bytes
  // holds the length of the plain text, while the record holds the whole answer.
  auto upsert = db.cached(
      "INSERT INTO chapters(url, smart, book_id, title, final_url, text_bytes, record, stored_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(url, smart) DO UPDATE SET "
      "book_id = ?3, title = ?4, final_url = ?5, text_bytes = ?6, record = ?7, stored_at = ?8");
  if (!upsert) return fail(upsert.error());
  (*upsert)
      ->bind(1, url)
      .bind(2, smart ? 1 : 0)
      .bind(3, book_id)
      .bind(4, text_of(answer, "title"))
      .bind(5, text_of(answer, "url"))
      .bind(6, static_cast<std::int64_t>(text.size()))
      .bind_blob(7, record)
      .bind(8, now);
  if (auto done = (*upsert)->run(); !done) return fail(done.error());
  // Storing a chapter makes its book the most recently updated one in list_books.
  auto touch = db.cached("UPDATE books SET updated_at = ?2 WHERE id = ?1");
  if (!touch) return fail(touch.error());
  (*touch)->bind(1, book_id).bind(2, now);
  if (auto done = (*touch)->run(); !done) return fail(done.error());
  return true;
}

Result<std::optional<Json>> read_chapter(Database& db, const std::string& url, bool smart) {
  return read_record(db, "SELECT record, stored_at FROM chapters WHERE url = ?1 AND smart = ?2", url, smart);
}

Result<bool> store_catalog(Database& db, std::optional<std::int64_t> book_id, const std::string& url, bool smart,
                           const Json& answer) {
  const std::string dump = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
  bool changed = true;
  {
    auto select = db.cached("SELECT record FROM catalogs WHERE url = ?1 AND smart = ?2");
    if (!select) return fail(select.error());
    (*select)->bind(1, url).bind(2, smart ? 1 : 0);
    auto row = (*select)->step();
    if (!row) return fail(row.error());
    if (*row) {
      auto before = decompress((*select)->blob(0));
      // Compares plain dumps: changed is true when there was no earlier record, when it no longer
      // decompresses, or when its text differs.
      changed = !before || *before != dump;
    }
    (*select)->reset();
  }
  const auto chapters = answer.find("chapters");
  // A catalog without a "chapters" array counts 0 entries.
  const std::int64_t count =
      chapters != answer.end() && chapters->is_array() ? static_cast<std::int64_t>(chapters->size()) : 0;
  // A null book id keeps the book already linked to this catalog through coalesce; the row is
  // rewritten and stored_at refreshed even when nothing changed.
  auto upsert = db.cached(
      "INSERT INTO catalogs(url, smart, book_id, title, entry_count, record, stored_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(url, smart) DO UPDATE SET "
      "book_id = coalesce(?3, book_id), title = ?4, entry_count = ?5, record = ?6, stored_at = ?7");
  if (!upsert) return fail(upsert.error());
  (*upsert)->bind(1, url).bind(2, smart ? 1 : 0);
  if (book_id) {
    (*upsert)->bind(3, *book_id);
  } else {
    (*upsert)->bind_null(3);
  }
  (*upsert)->bind(4, text_of(answer, "title")).bind(5, count).bind_blob(6, compress(dump)).bind(7, now_ms());
  if (auto done = (*upsert)->run(); !done) return fail(done.error());
  return changed;
}

Result<std::optional<Json>> read_catalog(Database& db, const std::string& url, bool smart) {
  return read_record(db, "SELECT record, stored_at FROM catalogs WHERE url = ?1 AND smart = ?2", url, smart);
}

Result<Json> list_books(Database& db) {
  // total is the entry count of the catalog stored under the book's own address and view; bytes
  // sums the stored record blobs of its chapters and catalogs, not the text lengths.
  auto select = db.cached(
      "SELECT b.key, b.title, b.catalog_url, b.smart, b.updated_at, "
      "(SELECT count(*) FROM chapters c WHERE c.book_id = b.id), "
      "(SELECT entry_count FROM catalogs k WHERE k.url = b.catalog_url AND k.smart = b.smart), "
      "(SELECT count(*) FROM queue q WHERE q.book_id = b.id AND q.failed = 1), "
      "(SELECT coalesce(sum(length(record)), 0) FROM chapters c WHERE c.book_id = b.id) + "
      "(SELECT coalesce(sum(length(record)), 0) FROM catalogs k WHERE k.book_id = b.id) "
      "FROM books b ORDER BY b.updated_at DESC, b.id DESC");
  if (!select) return fail(select.error());
  Json books = Json::array();
  for (;;) {
    auto row = (*select)->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    Statement& s = **select;
    // The JSON order differs from the query's columns: updated_at is column 4 but comes last.
    books.push_back(Json{{"book", s.text(0)},
                         {"title", s.text(1)},
                         {"catalogUrl", s.text(2)},
                         {"smart", s.integer(3) != 0},
                         {"stored", s.integer(5)},
                         {"total", s.integer(6)},
                         {"failed", s.integer(7)},
                         {"bytes", s.integer(8)},
                         {"updatedAt", s.integer(4)}});
  }
  (*select)->reset();
  return books;
}

Result<Done> delete_book(Database& db, const std::string& key) {
  {
    Transaction transaction(db);
    if (auto begun = transaction.begin(); !begun) return begun;
    auto remove = db.cached("DELETE FROM books WHERE key = ?1");
    if (!remove) return fail(remove.error());
    (*remove)->bind(1, key);
    if (auto done = (*remove)->run(); !done) return done;
    // Only a committed deletion reaches the vacuum; any earlier failure returns before it.
    if (auto committed = transaction.commit(); !committed) return committed;
  }
  // Without it the file keeps its size after a large book is gone.
  return db.exec("PRAGMA incremental_vacuum");
}

}  // namespace sornel::library
