#pragma once
// Whole books downloaded in the background, on threads of its own, politely:
// at most kPerHost requests to a host at a time, a pause between the starts
// of two requests to a host, growing waits after a time-out, 429 or 5xx (at
// least what Retry-After asks), a chapter that still fails marked failed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "library/cache_queue.h"
#include "library/writer.h"
#include "web/download.h"

namespace sornel::library {

// Downloads one chapter as the command would (exact or smart); fills `report`.
using ChapterFetch = std::function<Result<nlohmann::ordered_json>(const std::string& url, bool smart,
                                                                   web::DownloadReport& report)>;

struct CacherOptions {
  int threads = 4;
  int per_host = 2;
  int max_attempts = 4;
  std::chrono::milliseconds first_retry_wait{2000};  // doubled at each further attempt
  std::chrono::milliseconds longest_wait{std::chrono::minutes(10)};
};

class Cacher {
 public:
  using Clock = std::chrono::steady_clock;

  Cacher(Writer& writer, ChapterFetch fetch, CacherOptions options = {});
  ~Cacher();  // waits for the downloads under way
  Cacher(const Cacher&) = delete;
  Cacher& operator=(const Cacher&) = delete;

  // The queue as the database holds it (at start).
  void resume(std::vector<QueuedBook> books);
  // Newly queued chapters of a book; it runs (again).
  void add(std::int64_t book_id, const std::string& key, const std::string& title, std::int64_t total,
           std::vector<QueuedChapter> chapters);

  void set_pause(std::chrono::milliseconds pause) { pause_ms_.store(pause.count()); }
  void set_size_limited(bool limited) { size_limited_.store(limited); }

  Result<Done> control(const std::string& key, const std::string& action);
  // Forgets a deleted book.
  void drop(const std::string& key);

  // library_progress: an entry per book with a queue not finished, or finished in this run.
  nlohmann::ordered_json progress();

  // For tests: waits until nothing is pending or running, or `limit` passes.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  struct Task {
    QueuedChapter chapter;
    Clock::time_point not_before{};
  };
  enum class State { running, paused, stopped, done };
  struct Book {
    std::int64_t id = 0;
    std::string key;
    std::string title;
    std::int64_t total = 0;
    std::int64_t failed = 0;
    std::deque<Task> pending;
    std::set<std::int64_t> in_flight;  // queue ids
    State state = State::running;
    std::deque<Clock::time_point> finished;  // recent completions, for the speed
  };
  struct Host {
    int in_flight = 0;
    Clock::time_point next_start{};
  };

  void work();
  // Under the lock: a task that may start now, or when one may (`wake`).
  Book* choose(Clock::time_point now, Clock::time_point& wake);
  void settle(Book& book);
  Book* book_by_key(const std::string& key);

  Writer& writer_;
  ChapterFetch fetch_;
  CacherOptions options_;
  std::atomic<std::int64_t> pause_ms_{300};
  std::atomic<bool> size_limited_{false};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::int64_t, Book> books_;
  std::map<std::string, Host> hosts_;
  std::int64_t turn_ = 0;       // the book served last, so that books take turns
  std::string fault_;           // a write error pauses every book until resumed
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// "host" of a chapter address, the unit of politeness.
std::string host_of(const std::string& url);

}  // namespace sornel::library
