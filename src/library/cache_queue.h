#pragma once
// The download queue of whole books, in the database: it outlives a quit, a
// crash or a kill. A chapter leaves the queue in the same transaction that
// stores it, so none is lost and none is stored twice.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "library/database.h"

namespace sornel::library {

struct QueuedChapter {
  std::int64_t id = 0;
  std::int64_t book_id = 0;
  std::string url;
  bool smart = false;
  int attempts = 0;
};

// A book with a queue, as the cacher resumes it.
struct QueuedBook {
  std::int64_t id = 0;
  std::string key;
  std::string title;
  std::string state;  // "running", "paused", "stopped"
  std::int64_t total = 0;
  std::int64_t failed = 0;
  std::vector<QueuedChapter> pending;  // in catalog order
};

// Queues the catalog entries (a fetch_catalog "chapters" array) that are
// neither stored nor queued; the book runs again. The chapters queued now.
Result<std::vector<QueuedChapter>> enqueue_book(Database& db, std::int64_t book_id, const nlohmann::ordered_json& entries,
                                                bool smart);

// Every book with chapters pending or failed.
Result<std::vector<QueuedBook>> load_queue(Database& db);

// Stores a downloaded chapter and takes it off the queue, in one transaction.
Result<Done> finish_chapter(Database& db, const QueuedChapter& chapter, const nlohmann::ordered_json& answer);
Result<Done> mark_failed(Database& db, const QueuedChapter& chapter, const std::string& error);
// The book's failed chapters are pending again; those chapters.
Result<std::vector<QueuedChapter>> requeue_failed(Database& db, std::int64_t book_id);
// Drops the pending chapters (the failed ones stay listed).
Result<Done> drop_pending(Database& db, std::int64_t book_id);
Result<Done> set_cache_state(Database& db, std::int64_t book_id, const char* state);

}  // namespace sornel::library
