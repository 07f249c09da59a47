/*
 * Drives the library's background chapter cacher against BookSite, a local book site that counts
 * requests per chapter, logs their arrival, tracks overlap and answers chosen chapters with error
 * statuses. Each test opens a Library on a fresh SQLite file with a short first retry wait, queues
 * the book with cache_book, waits on cacher().wait_idle, then checks progress(), books(), stored
 * pages or the tables. The kill test re-executes this binary to run CacherKill.Child in its own
 * process, kills it mid-download, and lets a new Library finish the queue.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "library/library.h"
#include "library/library_file.h"
#include "library_test_util.h"
#include "test_server.h"
#include "web/fetch.h"

namespace sornel::library {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempDir;
using web::testing::Connection;
using web::testing::Request;
using web::testing::TestServer;

// Links chapters 1 to N as "/book/i.html", the paths chapter_number parses back; with 3 the list
// has three entries.
std::string catalog_html(int chapters) {
  std::string html = "<html><head><title>测试书</title></head><body><h1>测试书</h1><ul>";
  for (int i = 1; i <= chapters; ++i) {
    html += "<li><a href=\"/book/" + std::to_string(i) + ".html\">第" + std::to_string(i) + "章 标题</a></li>";
  }
  return html + "</ul></body></html>";
}

// Wraps each newline-separated line of chapter_text in its own paragraph, and the piece after the
// last newline as well, so "a\nb" becomes <p>a</p><p>b</p>.
std::string chapter_html(int n) {
  std::string html = "<html><head><title>第" + std::to_string(n) + "章</title></head><body><h1>第" +
                     std::to_string(n) + "章 标题</h1><div id=\"content\">";
  const std::string text = testing::chapter_text(n, 12);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    html += "<p>" + text.substr(start, end - start) + "</p>";
  }
  return html + "<p>" + text.substr(start) + "</p></div></body></html>";
}

// Skips the six characters of "/book/" and atoi stops at the first non-digit, so the ".html"
// suffix is ignored; a target with no leading number gives 0.
int chapter_number(const std::string& target) {
  // "/book/12.html"
  return std::atoi(target.c_str() + 6);
}

// A book site that records when each request came and can misbehave per chapter.
struct BookSite {
  int chapters;
  std::chrono::milliseconds delay{0};
  // Chapter number -> the statuses of its first answers (then 200), with Retry-After for 429.
  std::map<int, std::vector<int>> faults;

  // Guards asked, starts, in_flight, most_in_flight and faults, which the handler runs on the
  // server's threads update or read concurrently.
  std::mutex mutex;
  std::map<int, int> asked;  // chapter -> requests
  std::vector<std::pair<Clock::time_point, int>> starts;
  int in_flight = 0;
  int most_in_flight = 0;

  std::unique_ptr<TestServer> server;

  explicit BookSite(int count) : chapters(count) {
    // The catalog is answered without being counted. For a chapter, count is the attempt number
    // before this one is added, so faults[3] = {503, 502} answers 503, then 502, then 200 from the
    // third attempt on. in_flight spans only the sleep, so most_in_flight is how many requests
    // were held at once.
    server = std::make_unique<TestServer>([this](const Request& request, Connection& connection) {
      if (request.target == "/book/") {
        connection.respond(200, catalog_html(chapters));
        return;
      }
      const int n = chapter_number(request.target);
      int status = 200;
      {
        std::lock_guard lock(mutex);
        const int count = asked[n]++;
        starts.emplace_back(Clock::now(), n);
        most_in_flight = std::max(most_in_flight, ++in_flight);
        auto fault = faults.find(n);
        if (fault != faults.end() && count < static_cast<int>(fault->second.size())) status = fault->second[count];
      }
      std::this_thread::sleep_for(delay);
      {
        std::lock_guard lock(mutex);
        --in_flight;
      }
      if (status == 429) {
        connection.respond(429, "slow down", {"Retry-After: 1"});
      } else if (status != 200) {
        connection.respond(status, "trouble");
      } else {
        connection.respond(200, chapter_html(n));
      }
    });
  }
  std::string catalog_url() const { return server->url("/book/"); }

  // Read under the lock: the server's threads write them.
  int asked_of(int n) {
    std::lock_guard lock(mutex);
    return asked[n];
  }
  int most() {
    std::lock_guard lock(mutex);
    return most_in_flight;
  }
  std::vector<std::pair<Clock::time_point, int>> start_times() {
    std::lock_guard lock(mutex);
    return starts;
  }
};

// Polls every 20 ms until the limit, then checks once more so a condition met right at the
// deadline still counts.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// The other options keep their defaults; only the first retry wait is cut so retry tests finish
// quickly.
LibraryOptions quick(const std::string& path) {
  LibraryOptions options{path, {}, {}, {}, {}};
  options.cacher.first_retry_wait = 50ms;
  return options;
}

// The progress entry whose "book" is the given catalog URL, or null.
Json progress_of(Library& library, const std::string& book) {
  for (const auto& entry : library.progress()) {
    if (entry["book"] == book) return entry;
  }
  return nullptr;
}

// With set_settings(0, 0) there is no pause between requests and no size cap, as the pause and
// full-library tests show by setting each. 24 chapters held 30 ms each keep work waiting, so
// exactly two overlap, and every stored page must equal fetch_page's answer for that URL apart
// from storedAt.
TEST(Cacher, AWholeBookIsCachedTwoRequestsAtATimePerHost) {
  BookSite site(24);
  site.delay = 30ms;
  TempDir dir;
  Library library(quick(dir.file("library.sqlite3")));
  library.set_settings(0, 0);
  auto queued = library.cache_book(site.catalog_url(), site.catalog_url(), false, "测试书");
  ASSERT_TRUE(queued) << queued.error();
  EXPECT_EQ(queued->queued, 24u);
  EXPECT_EQ(queued->total, 24u);
  ASSERT_TRUE(library.cacher().wait_idle(60s));

  const Json progress = progress_of(library, site.catalog_url());
  EXPECT_EQ(progress["state"], "done") << progress.dump();
  EXPECT_EQ(progress["done"], 24);
  EXPECT_EQ(progress["failed"], 0);
  EXPECT_EQ(site.most(), 2) << "never more than two, and two when there is work";
  for (int i = 1; i <= 24; ++i) {
    EXPECT_EQ(site.asked_of(i), 1) << i;
    const std::string url = site.server->url("/book/" + std::to_string(i) + ".html");
    auto page = library.page(url, false);
    ASSERT_TRUE(page && *page) << i;
    Json stored = **page;
    stored.erase("storedAt");
    auto fetched = web::fetch_page(url);
    ASSERT_TRUE(fetched);
    EXPECT_NE(fetched->text, "");
    EXPECT_EQ(stored.dump(), web::to_json(*fetched).dump()) << "as fetch_page answers";
  }
  // Asked again, nothing is queued: every chapter is stored.
  auto again = library.cache_book(site.catalog_url(), site.catalog_url(), false, "测试书");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->queued, 0u);
}

TEST(Cacher, DownloadsRunBelowTheReadersPriority) {
  TempDir dir;
  std::mutex mutex;
  std::vector<int> seen;
  LibraryOptions options = quick(dir.file("library.sqlite3"));
  // Runs on the download thread; getpriority can legitimately return -1, so errno is cleared first
  // and a failure is recorded as -100, which then fails the comparison. Both fetches are replaced,
  // so nothing contacts the catalog's port.
  options.fetch_chapter = [&](const std::string& url, bool, web::DownloadReport&) -> Result<Json> {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    std::lock_guard lock(mutex);
    seen.push_back(errno == 0 ? nice : -100);
    return Json{{"title", "第1章"}, {"text", "正文"}, {"url", url}};
  };
  const std::string catalog = "http://127.0.0.1:9/book/";
  options.fetch_catalog = [&](const std::string&, bool) -> Result<Json> {
    Json chapters = Json::array();
    for (int i = 1; i <= 8; ++i) chapters.push_back({{"title", "第" + std::to_string(i) + "章"}, {"url", catalog + std::to_string(i) + ".html"}});
    return Json{{"title", "目录"}, {"url", catalog}, {"chapters", chapters}};
  };
  Library library(std::move(options));
  library.set_settings(0, 0);
  ASSERT_TRUE(library.cache_book(catalog, catalog, false, ""));
  ASSERT_TRUE(library.cacher().wait_idle(30s));
  errno = 0;
  const int reader = getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_EQ(errno, 0);
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 8u);
  for (const int nice : seen) EXPECT_GT(nice, reader) << "a download thread as urgent as the reader's";
}

TEST(Cacher, ThePauseSpacesTheRequestsToAHost) {
  BookSite site(6);
  TempDir dir;
  Library library(quick(dir.file("library.sqlite3")));
  // Six chapters give five gaps, so the run must span at least 5 × 150 − 50 = 700 ms, the 50 ms
  // allowing for arrival jitter.
  library.set_settings(150, 0);
  ASSERT_TRUE(library.cache_book(site.catalog_url(), site.catalog_url(), false, ""));
  ASSERT_TRUE(library.cacher().wait_idle(60s));
  const auto starts = site.start_times();
  ASSERT_EQ(starts.size(), 6u);
  // Seen from the server, each arrival may come a little late (connect,
  // accept): a gap is at least half the pause, the whole run at least the sum.
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i].first - starts[i - 1].first, 75ms) << i;
  }
  EXPECT_GE(starts.back().first - starts.front().first, 5 * 150ms - 50ms);
}

TEST(Cacher, BusyAndFailingServersAreWaitedForRetriedAndMarked) {
  BookSite site(8);
  // The expected attempts follow from this table: chapter 2 twice (429, then 200), 3 three times,
  // 5 four times before it is marked failed, 6 once; chapters 5 and 6 are the two failures.
  site.faults[2] = {429};            // waits for Retry-After
  site.faults[3] = {503, 502};       // succeeds at the third attempt
  site.faults[5] = {500, 500, 500, 500, 500, 500, 500, 500};  // never within the attempts
  site.faults[6] = {404};            // not worth another try
  TempDir dir;
  Library library(quick(dir.file("library.sqlite3")));
  library.set_settings(0, 0);
  ASSERT_TRUE(library.cache_book(site.catalog_url(), site.catalog_url(), false, ""));
  ASSERT_TRUE(library.cacher().wait_idle(60s));

  Json progress = progress_of(library, site.catalog_url());
  EXPECT_EQ(progress["failed"], 2) << progress.dump();
  EXPECT_EQ(progress["done"], 6);
  EXPECT_EQ(site.asked_of(2), 2);
  EXPECT_EQ(site.asked_of(3), 3);
  EXPECT_EQ(site.asked_of(5), 4);
  EXPECT_EQ(site.asked_of(6), 1);
  // After the 429, the host was left alone for the second it asked for.
  const auto starts = site.start_times();
  // Marks the first arrival of chapter 2. Any request arriving more than 300 ms after it must come
  // at least 900 ms after it, so nothing reaches the host between those marks; requests already
  // under way may still land just after the 429.
  Clock::time_point after_429{};
  for (const auto& [when, n] : starts) {
    if (n == 2) {
      after_429 = when;
      break;
    }
  }
  for (const auto& [when, n] : starts) {
    if (when > after_429 + 300ms) {
      EXPECT_GE(when - after_429, 900ms) << "chapter " << n;
    }
  }
  auto books = library.books();
  ASSERT_TRUE(books);
  EXPECT_EQ((*books)[0]["failed"], 2);
  EXPECT_EQ((*books)[0]["stored"], 6);

  // Retried by hand once the site is well again.
  {
    // The handler threads read faults, so it is cleared under the same lock.
    std::lock_guard lock(site.mutex);
    site.faults.clear();
  }
  ASSERT_TRUE(library.control(site.catalog_url(), "retry"));
  ASSERT_TRUE(library.cacher().wait_idle(60s));
  progress = progress_of(library, site.catalog_url());
  EXPECT_EQ(progress["failed"], 0);
  EXPECT_EQ(progress["done"], 8);
  EXPECT_EQ(progress["state"], "done");
}

TEST(Cacher, PauseResumeAndCancel) {
  BookSite site(30);
  site.delay = 20ms;
  TempDir dir;
  Library library(quick(dir.file("library.sqlite3")));
  library.set_settings(0, 0);
  ASSERT_TRUE(library.cache_book(site.catalog_url(), site.catalog_url(), false, ""));
  // Paused straight after queuing, so only part of the book is stored; wait_idle returns once the
  // paused book has no work running, and the 100 ms sleep then shows the done count frozen.
  ASSERT_TRUE(library.control(site.catalog_url(), "pause"));
  ASSERT_TRUE(library.cacher().wait_idle(10s));
  Json progress = progress_of(library, site.catalog_url());
  EXPECT_EQ(progress["state"], "paused");
  const int paused_at = progress["done"].get<int>();
  EXPECT_LT(paused_at, 30);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(progress_of(library, site.catalog_url())["done"], paused_at) << "nothing runs while paused";

  ASSERT_TRUE(library.control(site.catalog_url(), "resume"));
  ASSERT_TRUE(wait_for([&] { return progress_of(library, site.catalog_url())["done"].get<int>() > paused_at; }, 10s));
  ASSERT_TRUE(library.control(site.catalog_url(), "cancel"));
  ASSERT_TRUE(library.cacher().wait_idle(10s));
  progress = progress_of(library, site.catalog_url());
  EXPECT_EQ(progress["state"], "stopped");
  const auto stored = (*library.books())[0]["stored"].get<int>();
  EXPECT_LT(stored, 30);
  EXPECT_FALSE(library.control("no such book", "pause"));
}

TEST(Cacher, AFullLibraryPausesCachingWithAMessageAndLosesNothing) {
  BookSite site(60);
  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  Library library(quick(path));
  // A 96 × 1024 cap halts caching before all 60 chapters are stored; the count helper opens its
  // own reader on the same file to check that stored rows and unfailed queue rows add up to 60.
  library.set_settings(0, 96 * 1024);
  auto queued = library.cache_book(site.catalog_url(), site.catalog_url(), false, "");
  ASSERT_TRUE(queued) << queued.error();
  ASSERT_TRUE(library.cacher().wait_idle(60s));
  Json progress = progress_of(library, site.catalog_url());
  EXPECT_EQ(progress["state"], "paused") << progress.dump();
  EXPECT_EQ(progress["message"], "离线书库已达到大小上限，缓存已暂停。");
  auto count = [&](const char* sql) -> std::int64_t {
    auto db = open_reader(path);
    if (!db) return -1;
    auto statement = db->prepare(sql);
    if (!statement || !statement->step().ok()) return -1;
    return statement->integer(0);
  };
  const std::int64_t stored = count("SELECT count(*) FROM chapters");
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, 60);
  EXPECT_EQ(count("SELECT count(*) FROM queue WHERE failed = 0"), 60 - stored) << "every chapter not stored is still queued";
  EXPECT_EQ(progress["done"], stored);

  // Lifting the cap and resuming finishes the remaining queue and clears the message.
  library.set_settings(0, 0);
  ASSERT_TRUE(library.control(site.catalog_url(), "resume"));
  ASSERT_TRUE(wait_for([&] { return count("SELECT count(*) FROM chapters") == 60; }, 60s));
  ASSERT_TRUE(library.cacher().wait_idle(30s));
  progress = progress_of(library, site.catalog_url());
  EXPECT_EQ(progress["state"], "done") << progress.dump();
  EXPECT_EQ(progress["message"], "");
}

// The child half of the kill test: caches the book until it is killed.
TEST(CacherKill, Child) {
  // Only the parent sets these variables, so a normal run of the suite skips this test; the 60 s
  // sleep keeps downloads going until the parent's SIGKILL.
  const char* db = std::getenv("SORNEL_LIBRARY_KILL_DB");
  const char* catalog = std::getenv("SORNEL_LIBRARY_KILL_CATALOG");
  if (db == nullptr || catalog == nullptr) GTEST_SKIP() << "run by CacherKill.ResumesWhereItStopped";
  Library library(quick(db));
  library.set_settings(0, 0);
  ASSERT_TRUE(library.cache_book(catalog, catalog, false, "测试书"));
  std::this_thread::sleep_for(60s);
}

TEST(CacherKill, ResumesWhereItStoppedWithEveryChapterOnce) {
  constexpr int kChapters = 60;
  BookSite site(kChapters);
  site.delay = 15ms;
  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  // Everything the child needs is made before the fork: after it, only exec.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  environment.push_back("SORNEL_LIBRARY_KILL_DB=" + path);
  environment.push_back("SORNEL_LIBRARY_KILL_CATALOG=" + site.catalog_url());
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char program[] = "library_tests";
  char filter[] = "--gtest_filter=CacherKill.Child";
  char* argv[] = {program, filter, nullptr};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // /proc/self/exe re-runs this test binary with the filter, whatever argv[0] says; _exit(127)
  // ends a child whose exec failed without running the parent's destructors.
  if (child == 0) {
    ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  auto stored_count = [&]() -> std::int64_t {
    auto db = open_reader(path);
    if (!db) return 0;
    auto count = db->prepare("SELECT count(*) FROM chapters");
    if (!count || !count->step().ok()) return 0;
    return count->integer(0);
  };
  // Waits until a third of the chapters, 20, are stored; SIGKILL gives the child no chance to
  // clean up, and halfway is asserted only after the kill and reap so a failure never leaves the
  // child running.
  const bool halfway = wait_for([&] { return stored_count() >= kChapters / 3; }, 60s);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(halfway);
  const std::int64_t before = stored_count();
  ASSERT_LT(before, kChapters) << "killed too late to prove anything";

  // A new Library on the same file resumes the saved queue without another cache_book call.
  Library library(quick(path));
  library.set_settings(0, 0);
  ASSERT_TRUE(wait_for([&] { return stored_count() == kChapters; }, 60s)) << stored_count();
  ASSERT_TRUE(library.cacher().wait_idle(30s));
  EXPECT_EQ(progress_of(library, site.catalog_url())["state"], "done");
  int requests = 0;
  for (int i = 1; i <= kChapters; ++i) {
    EXPECT_LE(site.asked_of(i), 2) << i;
    requests += site.asked_of(i);
  }
  // Only the chapters under way when the process died (downloading, or
  // downloaded and being written: one a download thread) are asked again.
  EXPECT_LE(requests, kChapters + CacherOptions{}.threads);
  auto db = open_reader(path);
  ASSERT_TRUE(db);
  auto left = db->prepare("SELECT count(*) FROM queue");
  ASSERT_TRUE(left && *left->step());
  EXPECT_EQ(left->integer(0), 0);
}

}  // namespace
}  // namespace sornel::library
