#pragma once
// Books, chapters and catalogs in the database. A chapter is keyed by the
// address it was asked for and by the view (smart or exact), and holds the
// command's whole answer (text, title, the five links, the final address).
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "library/database.h"

namespace sornel::library {

using Json = nlohmann::ordered_json;

std::int64_t now_ms();

// The book's row, made when missing; title and catalog address are updated when given.
Result<std::int64_t> ensure_book(Database& db, const std::string& key, const std::string& title,
                                 const std::string& catalog_url, bool smart);
Result<std::optional<std::int64_t>> find_book(Database& db, const std::string& key);

// Stores a fetch_page answer. A stored record is replaced only by one with
// text; false when nothing was stored for that reason.
Result<bool> store_chapter(Database& db, std::int64_t book_id, const std::string& url, bool smart,
                           const Json& answer);
// The answer as stored, with "storedAt" added; nothing when not stored.
Result<std::optional<Json>> read_chapter(Database& db, const std::string& url, bool smart);

// Stores a fetch_catalog answer; true when it differs from the one stored before.
Result<bool> store_catalog(Database& db, std::optional<std::int64_t> book_id, const std::string& url, bool smart,
                           const Json& answer);
Result<std::optional<Json>> read_catalog(Database& db, const std::string& url, bool smart);

// library_books: every book, newest update first.
Result<Json> list_books(Database& db);

// Removes the book with its chapters, catalogs and queue; gives the space back to the file system.
Result<Done> delete_book(Database& db, const std::string& key);

}  // namespace sornel::library
