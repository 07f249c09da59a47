#pragma once
// One SQLite connection and its prepared statements, each owned once. SQL
// text is always a constant of this module: values travel only as bound
// parameters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sornel::library {

struct Done {};

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement();
  Statement(Statement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bind_blob(int index, std::string_view bytes);
  Statement& bind_null(int index);

  // A row (true) or the end (false); the failure's text otherwise.
  Result<bool> step();
  // Runs a statement that yields no rows.
  Result<Done> run();
  void reset();

  std::int64_t integer(int column) const;
  std::string text(int column) const;
  std::string blob(int column) const;
  bool is_null(int column) const;

  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class Database {
 public:
  Database() = default;
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating when `create`) the file at `path`.
  static Result<Database> open(const std::string& path, bool create);

  // Runs constant SQL (pragmas, schema); never text built from data.
  Result<Done> exec(const char* sql);
  // A statement kept for the connection's life, reset and cleared for reuse.
  Result<Statement*> cached(const char* sql);
  Result<Statement> prepare(const char* sql);

  std::int64_t last_insert_id() const;
  int changes() const;
  // The result code of the last failed call, extended.
  int last_code() const;
  std::string last_message() const;

  sqlite3* get() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  void close();

  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, Statement> cache_;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) {}
  ~Transaction();
  Result<Done> begin();
  Result<Done> commit();

 private:
  Database& db_;
  bool open_ = false;
};

}  // namespace sornel::library
