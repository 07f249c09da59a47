#include "library/library_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "library/schema.h"

namespace sornel::library {

namespace {

// Creates each folder prefix up to the last slash. The search starts at index 1 so a leading slash
// gives no empty name, and the file name itself is never made: "/a/b/x.sqlite3" makes "/a" then
// "/a/b". Folders that already exist are accepted.
Result<Done> make_folders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail(folder + "：" + std::strerror(errno));
    }
  }
  return Done{};
}

Result<Done> configure(Database& db) {
  // Read before anything is changed: a file that is not ours to use is moved aside as it was.
  if (auto version = usable_schema_version(db); !version) return fail(version.error());
  // auto_vacuum only takes on a file without tables: a fresh one.
  for (const char* pragma : {"PRAGMA auto_vacuum = INCREMENTAL", "PRAGMA journal_mode = WAL",
                             "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
    if (auto done = db.exec(pragma); !done) return done;
  }
  return migrate(db);
}

Result<Database> open_configured(const std::string& path) {
  auto db = Database::open(path, true);
  if (!db) return fail(db.error());
  if (auto done = configure(*db); !done) return fail(done.error());
  return std::move(db).value();
}

std::string time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  // Year, month and day, a dash, then hour, minute and second, all as digits.
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

bool exists(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string default_library_path() {
  std::string base;
  // XDG_DATA_HOME is used only when it is an absolute path, and HOME only when it is not empty;
  // /tmp comes last.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    base = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/com.sornel.reader/library.sqlite3";
}

Result<OpenedLibrary> open_library_file(const std::string& path) {
  if (auto folders = make_folders(path); !folders) return fail("离线书库无法打开：" + folders.error());
  auto first = open_configured(path);
  if (first) return OpenedLibrary{std::move(first).value(), ""};

  // Moved aside with its journal files, never deleted: what it holds may still be saved by hand.
  std::string aside = path + ".broken-" + time_stamp();
  // Two failures in the same second would reuse the name, so -2, -3 and so on are appended, with
  // the stamp taken again on each try.
  for (int n = 2; exists(aside); ++n) aside = path + ".broken-" + time_stamp() + "-" + std::to_string(n);
  // When the rename fails, nothing is opened and both the open error and the rename error are
  // reported.
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    return fail("离线书库无法打开：" + first.error() + "；也无法移开：" + std::strerror(errno));
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::string from = path + suffix;
    // Journal files are moved only when they exist, and a failed move is ignored.
    if (exists(from)) (void)std::rename(from.c_str(), (aside + suffix).c_str());
  }
  auto fresh = open_configured(path);
  if (!fresh) return fail("离线书库无法打开：" + fresh.error());
  // The notice names only the file, not its folder.
  std::string name = aside.substr(aside.rfind('/') + 1);
  return OpenedLibrary{std::move(fresh).value(),
                       "离线书库无法打开（" + first.error() + "），已改名为 " + name + " 保留，并新建了空的书库。"};
}

Result<Database> open_reader(const std::string& path) {
  auto db = Database::open(path, false);
  if (!db) return fail(db.error());
  if (auto done = db->exec("PRAGMA query_only = ON"); !done) return fail(done.error());
  return std::move(db).value();
}

}  // namespace sornel::library
