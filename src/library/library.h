#pragma once
// The offline library of web books: every chapter and catalog the reader
// kept, whole books downloaded in the background, new chapters counted,
// books written out as TXT or EPUB. One object for the program, opened off
// the main thread; whatever fails in it never stops the reader.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "library/cacher.h"
#include "library/database.h"
#include "library/writer.h"
#include "web/download.h"

namespace sornel::library {

using Json = nlohmann::ordered_json;

// Downloads a catalog as fetch_catalog answers it (exact or smart).
using CatalogFetch = std::function<Result<Json>(const std::string& url, bool smart)>;

struct LibraryOptions {
  std::string path;                  // "" = default_library_path()
  web::DownloadOptions download;     // for the library's own downloads
  CacherOptions cacher;
  ChapterFetch fetch_chapter;        // empty = fetch_page / the smart fetch with `download`
  CatalogFetch fetch_catalog;        // empty = fetch_catalog / the smart one
};

struct ExportReport {
  std::size_t chapters = 0;
  std::vector<std::string> missing;  // titles of the first chapters not stored
  std::size_t missing_count = 0;     // all of them
};

// How many missing titles an export names; the rest are counted.
inline constexpr std::size_t kMissingListed = 100;

class Library {
 public:
  explicit Library(LibraryOptions options = {});
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& path() const { return path_; }

  // --- Main thread: never waits for the file.
  // {path, notice}; the notice of a library moved aside is given once.
  Json status();
  Json progress() { return cacher_->progress(); }
  void set_settings(std::int64_t pause_ms, std::int64_t size_limit_bytes);

  // --- Any other thread.
  Result<std::optional<Json>> page(const std::string& url, bool smart);
  // False when the answer has no text (a stored record is kept then).
  Result<bool> keep_page(const std::string& url, bool smart, const std::string& book, const std::string& book_title,
                         const Json& answer);
  Result<std::optional<Json>> catalog(const std::string& url, bool smart);
  // Whether it differs from the catalog stored before.
  Result<bool> keep_catalog(const std::string& url, bool smart, const std::string& book,
                            const std::string& book_title, const Json& answer);
  Result<Json> books();
  Result<Done> delete_book(const std::string& book);

  struct Queued {
    std::size_t queued = 0;
    std::size_t total = 0;
  };
  Result<Queued> cache_book(const std::string& book, const std::string& catalog_url, bool smart,
                            const std::string& title);
  Result<Done> control(const std::string& book, const std::string& action) { return cacher_->control(book, action); }

  struct UpdateQuery {
    std::string book;
    std::string catalog_url;
    bool smart = false;
    std::string page_url;
  };
  // [{book, newChapters (null when the page is not in the catalog), error}]
  Json check_updates(const std::vector<UpdateQuery>& books);

  Result<ExportReport> export_book(const std::string& book, const std::string& format, const std::string& path);

  Cacher& cacher() { return *cacher_; }

 private:
  template <typename T>
  Result<T> read(const std::function<Result<T>(Database&)>& job);
  Result<Database*> lease_reader();
  void return_reader(Database* db);
  Result<Json> fetch_catalog(const std::string& url, bool smart);

  std::string path_;
  LibraryOptions options_;
  Writer writer_;
  std::unique_ptr<Cacher> cacher_;
  std::atomic<std::int64_t> pause_ms_{300};
  std::mutex readers_mutex_;
  std::vector<std::unique_ptr<Database>> idle_readers_;
  std::mutex notice_mutex_;
  bool notice_given_ = false;
};

// The entries of a catalog that stand after the page `page_url`; nothing when it is not listed.
std::optional<std::size_t> entries_after(const Json& chapters, const std::string& page_url);

// The library's message for a failure of the file: one sentence with its cause.
std::string write_failure(const std::string& cause);

}  // namespace sornel::library
