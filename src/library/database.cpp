/*
 * Wraps one SQLite connection and its prepared statements as move-only owners. Database opens the
 * file, runs constant SQL and keeps one cached Statement per SQL pointer. Statement binds values,
 * steps rows and reads columns. A cached statement is handed out already reset and cleared, so
 * callers bind, step, then reset to release the row. Transaction pairs BEGIN IMMEDIATE with COMMIT
 * on the same connection, and every failure carries the connection's current error text.
 */
#include "library/database.h"

#include <sqlite3.h>

namespace sornel::library {

namespace {

// A null handle means sqlite3_open_v2 could not allocate a connection, so there is no error text
// to read from it.
Failure failure_of(sqlite3* db) { return fail(db ? sqlite3_errmsg(db) : "out of memory"); }

}  // namespace

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view's storage may end as soon as the
  // bind returns.
  sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

Result<bool> Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  // The statement's own connection gives the text, so the message belongs to this step.
  return failure_of(sqlite3_db_handle(statement_));
}

Result<Done> Statement::run() {
  auto stepped = step();
  // Reset runs on failure as well, so the statement does not hold a row or its bindings into its
  // next use.
  reset();
  if (!stepped) return fail(stepped.error());
  return Done{};
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::text(int column) const {
  // The pointer is taken before the byte count so that the count matches the text returned; a NULL
  // column gives an empty string.
  const auto* data = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

std::string Statement::blob(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)) : std::string();
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept : db_(other.db_), cache_(std::move(other.cache_)) {
  other.db_ = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
  }
  return *this;
}

void Database::close() {
  cache_.clear();  // statements first: a connection with statements left does not close
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<Database> Database::open(const std::string& path, bool create) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // The handle is owned before the code is checked. On failure, failure_of reads the error text
  // first, and then owned closes the handle as the function returns.
  Database owned(db);
  if (code != SQLITE_OK) return failure_of(db);
  sqlite3_extended_result_codes(db, 1);
  // Waits up to 5000 ms for another connection's lock before a call fails as busy.
  sqlite3_busy_timeout(db, 5000);
  return owned;
}

Result<Done> Database::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return failure_of(db_);
  return Done{};
}

Result<Statement> Database::prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return failure_of(db_);
  }
  return Statement(statement);
}

Result<Statement*> Database::cached(const char* sql) {
  // Keys are pointer values, not text, so the same SQL in two different literals gets two
  // statements. Statements live in map nodes, so a returned pointer stays valid as the map grows,
  // until close.
  auto found = cache_.find(sql);
  if (found == cache_.end()) {
    auto prepared = prepare(sql);
    if (!prepared) return fail(prepared.error());
    found = cache_.emplace(sql, std::move(prepared).value()).first;
  }
  found->second.reset();
  return &found->second;
}

std::int64_t Database::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }
int Database::last_code() const { return sqlite3_extended_errcode(db_); }
std::string Database::last_message() const { return sqlite3_errmsg(db_); }

Transaction::~Transaction() {
  if (open_) (void)db_.exec("ROLLBACK");
}

Result<Done> Transaction::begin() {
  // IMMEDIATE takes the write lock at the start, so a busy database fails here, after the busy
  // timeout, rather than partway through the work.
  auto begun = db_.exec("BEGIN IMMEDIATE");
  if (begun) open_ = true;
  return begun;
}

Result<Done> Transaction::commit() {
  auto committed = db_.exec("COMMIT");
  if (committed) open_ = false;
  return committed;
}

}  // namespace sornel::library
