#pragma once
// The library's tables by schema number (PRAGMA user_version), and the forward
// migrations that bring an older file up to date.
#include "common/result.h"
#include "library/database.h"

namespace sornel::library {

inline constexpr int kSchemaVersion = 2;

// The file's schema number.
Result<int> schema_version(Database& db);

// The file's schema number, or a failure for a file newer than this program:
// it is not ours to change.
Result<int> usable_schema_version(Database& db);

// Runs the migrations after the file's number up to `target` (each in its own
// transaction). A file newer than this program fails: it is not ours to change.
Result<Done> migrate(Database& db, int target = kSchemaVersion);

}  // namespace sornel::library
