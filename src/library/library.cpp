/*
 * Ties one Writer thread, a pool of read-only connections and a background Cacher together. Reads
 * wait until the writer has finished opening the file, lease an idle reader connection (opening
 * one when the pool is empty) and hand it back afterwards. Every write runs as a job on the
 * writer's thread, most of them inside one transaction. The constructor fills in default fetchers
 * from the download options, builds the Cacher on the writer, and posts a job that reloads the
 * stored queue. Failures come back as messages with a read or write prefix.
 */
#include "library/library.h"

#include <map>
#include <thread>

#include "library/cache_queue.h"
#include "library/chapter_store.h"
#include "library/export_book.h"
#include "library/library_file.h"
#include "web/fetch.h"
#include "web/smart/multi_page.h"
#include "web/smart/smart_catalog.h"

namespace sornel::library {

namespace {

// Prefix for every failure that comes from a reader connection.
constexpr const char* kReadFailed = "离线书库无法读取：";

// The options are copied on each call, so the report pointer is set only on that copy and
// concurrent fetches don't share it.
ChapterFetch default_chapter_fetch(web::DownloadOptions download) {
  return [download](const std::string& url, bool smart, web::DownloadReport& report) -> Result<Json> {
    web::DownloadOptions options = download;
    options.report = &report;
    if (smart) {
      auto page = web::smart::fetch_page_smart(url, options);
      if (!page) return fail(page.error());
      return web::smart::to_json(*page);
    }
    auto page = web::fetch_page(url, options);
    if (!page) return fail(page.error());
    return web::to_json(*page);
  };
}

// Unlike the chapter fetcher, this takes no report; both the exact and the smart catalogs go
// through web::to_json.
CatalogFetch default_catalog_fetch(web::DownloadOptions download) {
  return [download](const std::string& url, bool smart) -> Result<Json> {
    auto catalog = smart ? web::smart::fetch_catalog_smart(url, download) : web::fetch_catalog(url, download);
    if (!catalog) return fail(catalog.error());
    return web::to_json(*catalog);
  };
}

}  // namespace

std::string write_failure(const std::string& cause) { return "离线书库无法写入：" + cause; }

// Walks from the end, so the last entry with that url counts. Example: with five entries and the
// page at index 1, the answer is 5 - 1 - 1 = 3. Entries without a url are skipped, and a non-array
// or no match gives nullopt.
std::optional<std::size_t> entries_after(const Json& chapters, const std::string& page_url) {
  if (!chapters.is_array()) return std::nullopt;
  for (std::size_t i = chapters.size(); i-- > 0;) {
    const auto& entry = chapters[i];
    if (entry.is_object() && entry.contains("url") && entry["url"] == page_url) return chapters.size() - 1 - i;
  }
  return std::nullopt;
}

// path_ is declared before options_, so it reads options.path before options is moved into
// options_; writer_ then receives the resolved path.
Library::Library(LibraryOptions options)
    : path_(options.path.empty() ? default_library_path() : options.path),
      options_(std::move(options)),
      writer_(path_) {
  // Default fetchers capture a copy of the download options as they are at construction.
  if (!options_.fetch_chapter) options_.fetch_chapter = default_chapter_fetch(options_.download);
  if (!options_.fetch_catalog) options_.fetch_catalog = default_catalog_fetch(options_.download);
  cacher_ = std::make_unique<Cacher>(writer_, options_.fetch_chapter, options_.cacher);
  // The queue left by the last run (a quit, a crash or a kill) goes on.
  Cacher* cacher = cacher_.get();
  // post skips the job when the file failed to open, and a queue that cannot be loaded is ignored,
  // so the library still starts.
  writer_.post([cacher](Database& db) {
    auto queue = load_queue(db);
    if (queue) cacher->resume(std::move(queue).value());
  });
}

Library::~Library() {
  cacher_.reset();  // before the writer: its downloads end with a write
}

Json Library::status() {
  std::string notice;
  // open_state is empty while the file is still opening, so no notice is given yet. After that,
  // only the first call gets the notice or the open error: notice_given_ is set even when the
  // notice is "".
  if (auto state = writer_.open_state()) {
    std::lock_guard lock(notice_mutex_);
    if (!notice_given_) {
      notice = *state ? **state : state->error();
      notice_given_ = true;
    }
  }
  return Json{{"path", path_}, {"notice", notice}};
}

void Library::set_settings(std::int64_t pause_ms, std::int64_t size_limit_bytes) {
  // A negative pause is clamped to 0. The stored value is also what check_updates waits between
  // requests to one host.
  pause_ms_.store(std::max<std::int64_t>(0, pause_ms));
  cacher_->set_pause(std::chrono::milliseconds(pause_ms_.load()));
  cacher_->set_size_limited(size_limit_bytes > 0);
  writer_.post([size_limit_bytes](Database& db) {
    std::int64_t page_size = 4096;
    // When the page size cannot be read, 4096 is assumed.
    if (auto size = db.prepare("PRAGMA page_size"); size && size->step().ok()) page_size = size->integer(0);
    // Example: a 10 MiB limit with 4096-byte pages gives 2560 pages. A limit smaller than one page
    // still allows one page, and zero or less sets the fixed large count instead.
    const std::int64_t pages = size_limit_bytes > 0 ? std::max<std::int64_t>(1, size_limit_bytes / page_size) : 0xFFFFFFFE;
    // A pragma takes no bound value; the number is ours, never text from a page.
    const std::string pragma = "PRAGMA max_page_count = " + std::to_string(pages);
    (void)db.exec(pragma.c_str());
  });
}

// Blocks until the writer has tried to open the file, and fails with the writer's error if that
// open failed. The caller owns the returned pointer until return_reader.
Result<Database*> Library::lease_reader() {
  auto opened = writer_.wait_open();
  if (!opened) return fail(opened.error());
  {
    std::lock_guard lock(readers_mutex_);
    if (!idle_readers_.empty()) {
      Database* db = idle_readers_.back().release();
      idle_readers_.pop_back();
      return db;
    }
  }
  auto db = open_reader(path_);
  if (!db) return fail(kReadFailed + db.error());
  // New connections are opened with query_only set by open_reader.
  return new Database(std::move(db).value());
}

void Library::return_reader(Database* db) {
  std::lock_guard lock(readers_mutex_);
  idle_readers_.emplace_back(db);
}

// If job throws, owned deletes the connection instead of returning it to the pool; on a normal
// return it goes back for reuse.
template <typename T>
Result<T> Library::read(const std::function<Result<T>(Database&)>& job) {
  auto db = lease_reader();
  if (!db) return fail(db.error());
  std::unique_ptr<Database> owned(*db);
  auto result = job(*owned);
  return_reader(owned.release());
  return result;
}

Result<std::optional<Json>> Library::page(const std::string& url, bool smart) {
  auto record = read<std::optional<Json>>([&](Database& db) { return read_chapter(db, url, smart); });
  if (!record) return fail(kReadFailed + record.error());
  return record;
}

Result<std::optional<Json>> Library::catalog(const std::string& url, bool smart) {
  auto record = read<std::optional<Json>>([&](Database& db) { return read_catalog(db, url, smart); });
  if (!record) return fail(kReadFailed + record.error());
  return record;
}

Result<bool> Library::keep_page(const std::string& url, bool smart, const std::string& book,
                                const std::string& book_title, const Json& answer) {
  // run blocks the calling thread until the writer has run this job, so the reference captures
  // stay valid.
  auto kept = writer_.run<bool>([&](Database& db) -> Result<bool> {
    Transaction transaction(db);
    if (auto begun = transaction.begin(); !begun) return fail(begun.error());
    // A page makes its book with an empty catalog url.
    auto id = ensure_book(db, book, book_title, "", smart);
    if (!id) return fail(id.error());
    auto stored = store_chapter(db, *id, url, smart, answer);
    if (!stored) return fail(stored.error());
    // Returning before commit leaves the transaction uncommitted, so the book row made above is
    // not kept either.
    if (!*stored) return false;  // rolled back: no empty book row for a page without text
    if (auto committed = transaction.commit(); !committed) return fail(committed.error());
    return true;
  });
  if (!kept) return fail(write_failure(kept.error()));
  return kept;
}

Result<bool> Library::keep_catalog(const std::string& url, bool smart, const std::string& book,
                                   const std::string& book_title, const Json& answer) {
  auto kept = writer_.run<bool>([&](Database& db) -> Result<bool> {
    Transaction transaction(db);
    if (auto begun = transaction.begin(); !begun) return fail(begun.error());
    std::optional<std::int64_t> id;
    // With an empty book key, no book row is made and the catalog is stored without a book id.
    if (!book.empty()) {
      auto made = ensure_book(db, book, book_title, url, smart);
      if (!made) return fail(made.error());
      id = *made;
    }
    auto changed = store_catalog(db, id, url, smart, answer);
    if (!changed) return fail(changed.error());
    if (auto committed = transaction.commit(); !committed) return fail(committed.error());
    return *changed;
  });
  if (!kept) return fail(write_failure(kept.error()));
  return kept;
}

Result<Json> Library::books() {
  auto books = read<Json>([](Database& db) { return list_books(db); });
  if (!books) return fail(kReadFailed + books.error());
  return books;
}

Result<Done> Library::delete_book(const std::string& book) {
  cacher_->drop(book);
  auto deleted = writer_.run<Done>([&](Database& db) { return library::delete_book(db, book); });
  if (!deleted) return fail(write_failure(deleted.error()));
  return Done{};
}

Result<Json> Library::fetch_catalog(const std::string& url, bool smart) { return options_.fetch_catalog(url, smart); }

Result<Library::Queued> Library::cache_book(const std::string& book, const std::string& catalog_url, bool smart,
                                            const std::string& title) {
  // A stored catalog is used when there is one; otherwise the catalog is fetched and stored later
  // in the same writer job that fills the queue.
  auto stored = catalog(catalog_url, smart);
  if (!stored) return fail(stored.error());
  Json list;
  std::optional<Json> fetched;
  if (*stored) {
    list = (**stored)["chapters"];
  } else {
    auto answer = fetch_catalog(catalog_url, smart);
    if (!answer) return fail(answer.error());
    list = (*answer)["chapters"];
    fetched = std::move(answer).value();
  }
  // An empty or missing chapter list fails before anything is written.
  if (!list.is_array() || list.empty()) return fail("目录中没有找到章节，无法缓存全本。");
  std::int64_t book_id = 0;
  auto queued = writer_.run<std::vector<QueuedChapter>>([&](Database& db) -> Result<std::vector<QueuedChapter>> {
    auto id = ensure_book(db, book, title, catalog_url, smart);
    if (!id) return fail(id.error());
    book_id = *id;
    if (fetched) {
      if (auto kept = store_catalog(db, *id, catalog_url, smart, *fetched); !kept) return fail(kept.error());
    }
    return enqueue_book(db, *id, list, smart);
  });
  if (!queued) return fail(write_failure(queued.error()));
  const std::size_t count = queued->size();
  // book_id was set inside the job, which has finished because run waits. Queued reports the
  // number actually queued next to the catalog's total.
  cacher_->add(book_id, book, title, static_cast<std::int64_t>(list.size()), std::move(queued).value());
  return Queued{count, list.size()};
}

// Books are checked one after another on the calling thread. A request to a host already asked
// waits until the pause has passed since that earlier request ended; other hosts don't wait. With
// 300 ms and two books on one host, the second fetch starts at least 300 ms after the first
// finished.
Json Library::check_updates(const std::vector<UpdateQuery>& books) {
  Json answers = Json::array();
  std::map<std::string, std::chrono::steady_clock::time_point> last_request;  // by host
  for (const auto& query : books) {
    // The same pause between requests to one host as the background downloads keep.
    const std::string host = host_of(query.catalog_url);
    if (auto last = last_request.find(host); last != last_request.end()) {
      std::this_thread::sleep_until(last->second + std::chrono::milliseconds(pause_ms_.load()));
    }
    auto answer = fetch_catalog(query.catalog_url, query.smart);
    last_request[host] = std::chrono::steady_clock::now();
    // A failed fetch gives null newChapters with its error. A failure to store the catalog still
    // reports the count, with the error set.
    if (!answer) {
      answers.push_back(Json{{"book", query.book}, {"newChapters", nullptr}, {"error", answer.error()}});
      continue;
    }
    std::string error;
    if (auto kept = keep_catalog(query.catalog_url, query.smart, query.book, "", *answer); !kept) error = kept.error();
    const auto after = entries_after((*answer)["chapters"], query.page_url);
    answers.push_back(Json{{"book", query.book},
                           {"newChapters", after ? Json(*after) : Json(nullptr)},
                           {"error", error}});
  }
  return answers;
}

Result<ExportReport> Library::export_book(const std::string& book, const std::string& format,
                                          const std::string& path) {
  // The format is checked before a connection is leased.
  if (format != "txt" && format != "epub") return fail("不支持的导出格式。");
  // The reader connection stays leased while the file is written: each
  // chapter's text is read, written and dropped in turn.
  auto leased = lease_reader();
  if (!leased) return fail(kReadFailed + leased.error());
  // The deleter returns the connection to the pool on every path out of this method, including the
  // failures below.
  std::unique_ptr<Database, std::function<void(Database*)>> db(*leased, [this](Database* d) { return_reader(d); });
  auto gathered = gather_export(*db, book);
  if (!gathered) {
    // kNoSuchBook passes through without a prefix so callers can compare it.
    if (gathered.error() == kNoSuchBook) return fail(kNoSuchBook);
    return fail(kReadFailed + gathered.error());
  }
  // Each chapter's text is read from the leased connection only when the exporter asks for it.
  const ChapterText text = [&db](const ExportChapter& chapter) { return stored_text(*db, chapter); };
  auto written = format == "txt" ? export_txt(*gathered, text, path) : export_epub(*gathered, text, path);
  if (!written) return fail(written.error());
  ExportReport report;
  for (const auto& chapter : gathered->chapters) {
    if (chapter.stored) {
      ++report.chapters;
    } else if (report.missing.size() < kMissingListed) {
      report.missing.push_back(chapter.title);
    }
  }
  report.missing_count = gathered->chapters.size() - report.chapters;
  return report;
}

}  // namespace sornel::library
