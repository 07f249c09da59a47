/*
 * Keeps the persistent download queue of books in step with their stored chapters, through the
 * database's cached or prepared statements. enqueue_book adds the catalog entries that are neither
 * stored nor already queued and marks the book running. load_queue reads back every book with
 * queue rows, and the remaining functions move a book's rows between pending, failed and gone.
 * Functions that touch more than one row or table work inside one Transaction and commit only
 * after every step succeeded; otherwise they return the first error.
 */
#include "library/cache_queue.h"

#include <map>

#include "library/chapter_store.h"

namespace sornel::library {

namespace {

// Reads rows of id, book_id, url, smart and attempts until step reports no more rows, then resets
// the statement so a cached or rebound statement can run again.
Result<std::vector<QueuedChapter>> select_chapters(Statement& select) {
  std::vector<QueuedChapter> chapters;
  for (;;) {
    auto row = select.step();
    if (!row) return fail(row.error());
    if (!*row) break;
    chapters.push_back(QueuedChapter{select.integer(0), select.integer(1), select.text(2), select.integer(3) != 0,
                                     static_cast<int>(select.integer(4))});
  }
  select.reset();
  return chapters;
}

}  // namespace

// Binds ?1 to the book id and ?2 to the state; a missing book updates no row.
Result<Done> set_cache_state(Database& db, std::int64_t book_id, const char* state) {
  auto update = db.cached("UPDATE books SET cache_state = ?2 WHERE id = ?1");
  if (!update) return fail(update.error());
  (*update)->bind(1, book_id).bind(2, std::string_view(state));
  return (*update)->run();
}

Result<std::vector<QueuedChapter>> enqueue_book(Database& db, std::int64_t book_id, const nlohmann::ordered_json& entries,
                                                bool smart) {
  Transaction transaction(db);
  if (auto begun = transaction.begin(); !begun) return fail(begun.error());
  auto stored = db.cached("SELECT 1 FROM chapters WHERE url = ?1 AND smart = ?2");
  if (!stored) return fail(stored.error());
  auto insert = db.cached("INSERT OR IGNORE INTO queue(book_id, url, smart, position) VALUES(?1, ?2, ?3, ?4)");
  if (!insert) return fail(insert.error());
  std::vector<QueuedChapter> queued;
  // Every entry is counted, skipped ones too, so a chapter's position is its 1-based index in the
  // catalog array and pending chapters come back in catalog order.
  std::int64_t position = 0;
  for (const auto& entry : entries) {
    ++position;
    // Entries without a string "url" are skipped but still counted in position and in cache_total.
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) continue;
    const std::string url = entry["url"].get<std::string>();
    (*stored)->bind(1, url).bind(2, smart ? 1 : 0);
    auto row = (*stored)->step();
    (*stored)->reset();
    if (!row) return fail(row.error());
    // A chapter already stored in the same view, exact or smart, is not queued again.
    if (*row) continue;
    (*insert)->bind(1, book_id).bind(2, url).bind(3, smart ? 1 : 0).bind(4, position);
    if (auto done = (*insert)->run(); !done) return fail(done.error());
    // INSERT OR IGNORE leaves an already queued row as it was, and changes() is 1 only when a new
    // row went in, so the result holds only the chapters queued by this call.
    if (db.changes() == 1) queued.push_back(QueuedChapter{db.last_insert_id(), book_id, url, smart, 0});
  }
  // cache_total is the size of the whole array, with stored, queued and skipped entries included:
  // 120 for a 120-entry catalog of which 100 are stored.
  auto update = db.cached("UPDATE books SET cache_state = 'running', cache_total = ?2 WHERE id = ?1");
  if (!update) return fail(update.error());
  (*update)->bind(1, book_id).bind(2, static_cast<std::int64_t>(entries.size()));
  if (auto done = (*update)->run(); !done) return fail(done.error());
  if (auto committed = transaction.commit(); !committed) return fail(committed.error());
  return queued;
}

Result<std::vector<QueuedBook>> load_queue(Database& db) {
  // Takes only books that still have queue rows, pending or failed, with the count of failed rows
  // in the sixth column.
  auto books = db.prepare(
      "SELECT b.id, b.key, b.title, b.cache_state, b.cache_total, "
      "(SELECT count(*) FROM queue q WHERE q.book_id = b.id AND q.failed = 1) "
      "FROM books b WHERE EXISTS (SELECT 1 FROM queue q WHERE q.book_id = b.id) ORDER BY b.id");
  if (!books) return fail(books.error());
  std::vector<QueuedBook> result;
  for (;;) {
    auto row = books->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    result.push_back(QueuedBook{books->integer(0), books->text(1), books->text(2), books->text(3),
                                books->integer(4), books->integer(5), {}});
  }
  // Failed rows are left out of pending and show only in the failed count; this statement is
  // rebound for each book, and select_chapters resets it between books.
  auto pending = db.prepare(
      "SELECT id, book_id, url, smart, attempts FROM queue WHERE book_id = ?1 AND failed = 0 ORDER BY position, id");
  if (!pending) return fail(pending.error());
  for (auto& book : result) {
    pending->bind(1, book.id);
    auto chapters = select_chapters(*pending);
    if (!chapters) return fail(chapters.error());
    book.pending = std::move(chapters).value();
  }
  return result;
}

Result<Done> finish_chapter(Database& db, const QueuedChapter& chapter, const nlohmann::ordered_json& answer) {
  Transaction transaction(db);
  if (auto begun = transaction.begin(); !begun) return begun;
  // A book deleted while its chapter was on the way keeps nothing.
  auto book = db.cached("SELECT 1 FROM books WHERE id = ?1");
  if (!book) return fail(book.error());
  (*book)->bind(1, chapter.book_id);
  auto exists = (*book)->step();
  (*book)->reset();
  if (!exists) return fail(exists.error());
  // Returns success without storing or committing, so the caller sees the chapter as finished.
  if (!*exists) return Done{};
  auto stored = store_chapter(db, chapter.book_id, chapter.url, chapter.smart, answer);
  if (!stored) return fail(stored.error());
  // The queue row is deleted in the same transaction as the stored record; a false from
  // store_chapter (no text) still removes it.
  auto remove = db.cached("DELETE FROM queue WHERE id = ?1");
  if (!remove) return fail(remove.error());
  (*remove)->bind(1, chapter.id);
  if (auto done = (*remove)->run(); !done) return done;
  return transaction.commit();
}

Result<Done> mark_failed(Database& db, const QueuedChapter& chapter, const std::string& error) {
  // A single-row update outside a transaction, recording the attempts count the caller passes.
  auto update = db.cached("UPDATE queue SET failed = 1, attempts = ?2, error = ?3 WHERE id = ?1");
  if (!update) return fail(update.error());
  (*update)->bind(1, chapter.id).bind(2, static_cast<std::int64_t>(chapter.attempts)).bind(3, error);
  return (*update)->run();
}

Result<std::vector<QueuedChapter>> requeue_failed(Database& db, std::int64_t book_id) {
  Transaction transaction(db);
  if (auto begun = transaction.begin(); !begun) return fail(begun.error());
  auto update = db.cached("UPDATE queue SET failed = 0, attempts = 0, error = '' WHERE book_id = ?1 AND failed = 1");
  if (!update) return fail(update.error());
  (*update)->bind(1, book_id);
  if (auto done = (*update)->run(); !done) return fail(done.error());
  if (auto state = set_cache_state(db, book_id, "running"); !state) return fail(state.error());
  // Selects every non-failed row of the book, so the result holds the chapters that were pending
  // before the call as well as those just reset.
  auto select = db.cached(
      "SELECT id, book_id, url, smart, attempts FROM queue WHERE book_id = ?1 AND failed = 0 ORDER BY position, id");
  if (!select) return fail(select.error());
  (*select)->bind(1, book_id);
  auto chapters = select_chapters(**select);
  if (!chapters) return fail(chapters.error());
  if (auto committed = transaction.commit(); !committed) return fail(committed.error());
  return chapters;
}

Result<Done> drop_pending(Database& db, std::int64_t book_id) {
  Transaction transaction(db);
  if (auto begun = transaction.begin(); !begun) return begun;
  // Failed rows stay, so load_queue still lists the book along with its failed count.
  auto remove = db.cached("DELETE FROM queue WHERE book_id = ?1 AND failed = 0");
  if (!remove) return fail(remove.error());
  (*remove)->bind(1, book_id);
  if (auto done = (*remove)->run(); !done) return done;
  if (auto state = set_cache_state(db, book_id, "stopped"); !state) return state;
  return transaction.commit();
}

}  // namespace sornel::library
