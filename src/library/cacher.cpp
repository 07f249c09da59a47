/*
 * Runs a pool of worker threads that download queued chapters and hand each result to the Writer
 * to store or mark failed. books_, hosts_, turn_ and fault_ are guarded by mutex_. wake_ is
 * notified whenever a task may become startable or finishes. Each worker picks a book in turn with
 * choose and claims its front task and a host slot. It drops the lock for the download and the
 * database write, then retakes it to record the outcome and settle the book. resume, add and
 * control feed and steer books from other threads, while progress and wait_idle read the same
 * state.
 */
#include "library/cacher.h"

#include <algorithm>
#include <cmath>

#include "common/background_thread.h"
#include "url/url.h"

namespace sornel::library {

namespace {

constexpr auto kSpeedWindow = std::chrono::seconds(60);
constexpr const char* kNoText = "没有提取到正文。";
constexpr const char* kSizeLimitReached = "离线书库已达到大小上限，缓存已暂停。";
constexpr const char* kWriteFailed = "离线书库无法写入：";

// Only failures the network or server may recover from are retried: a failed connection, status
// 429, or any 5xx.
bool worth_retrying(const web::DownloadReport& report) {
  return report.connection_failed || report.status == 429 || (report.status >= 500 && report.status <= 599);
}

// Indexes by the State value, so the names must follow the enum's declaration order: running,
// paused, stopped, done.
const char* state_name(int state) {
  static constexpr const char* kNames[] = {"running", "paused", "stopped", "done"};
  return kNames[state];
}

}  // namespace

// An address that does not parse gives the empty host, so all such addresses share one host entry
// and its limits.
std::string host_of(const std::string& url) {
  auto parsed = url::parse(url);
  return parsed ? parsed->host() : std::string();
}

Cacher::Cacher(Writer& writer, ChapterFetch fetch, CacherOptions options)
    : writer_(writer), fetch_(std::move(fetch)), options_(options) {
  for (int i = 0; i < options_.threads; ++i) threads_.emplace_back([this] { work(); });
}

Cacher::~Cacher() {
  {
    std::lock_guard lock(mutex_);
    // Workers check stopping_ only at the top of their loop, so join waits for any download and
    // write already under way.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void Cacher::resume(std::vector<QueuedBook> books) {
  {
    std::lock_guard lock(mutex_);
    for (auto& queued : books) {
      Book& book = books_[queued.id];
      book.id = queued.id;
      book.key = queued.key;
      book.title = queued.title;
      book.total = queued.total;
      book.failed = queued.failed;
      // Any stored state other than "paused" or "stopped", including the empty one of a finished
      // book, resumes as running.
      book.state = queued.state == "paused" ? State::paused : queued.state == "stopped" ? State::stopped : State::running;
      for (auto& chapter : queued.pending) book.pending.push_back(Task{std::move(chapter), {}});
      // A book loaded with only failed rows has nothing pending, so it becomes done here.
      settle(book);
    }
  }
  wake_.notify_all();
}

void Cacher::add(std::int64_t book_id, const std::string& key, const std::string& title, std::int64_t total,
                 std::vector<QueuedChapter> chapters) {
  {
    std::lock_guard lock(mutex_);
    Book& book = books_[book_id];
    book.id = book_id;
    book.key = key;
    // An empty title keeps the one already known, and the state returns to running even if the
    // book was paused or stopped.
    if (!title.empty()) book.title = title;
    book.total = total;
    for (auto& chapter : chapters) book.pending.push_back(Task{std::move(chapter), {}});
    book.state = State::running;
    settle(book);
  }
  wake_.notify_all();
}

Cacher::Book* Cacher::book_by_key(const std::string& key) {
  for (auto& [id, book] : books_) {
    if (book.key == key) return &book;
  }
  return nullptr;
}

void Cacher::drop(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Tasks of this book still in flight finish against a missing entry, and work then ignores them.
  if (Book* book = book_by_key(key)) books_.erase(book->id);
}

Result<Done> Cacher::control(const std::string& key, const std::string& action) {
  std::int64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    Book* book = book_by_key(key);
    if (book == nullptr) return fail("这本书没有缓存任务。");
    id = book->id;
    if (action == "pause") {
      // The database is updated asynchronously through post with its result ignored, while the
      // state in memory changes at once.
      if (book->state == State::running) book->state = State::paused;
      writer_.post([id](Database& db) { (void)set_cache_state(db, id, "paused"); });
      return Done{};
    }
    if (action == "resume") {
      fault_.clear();
      if (book->state == State::paused || book->state == State::stopped) book->state = State::running;
      writer_.post([id](Database& db) { (void)set_cache_state(db, id, "running"); });
      settle(*book);
      wake_.notify_all();
      return Done{};
    }
  }
  if (action == "cancel") {
    // Runs synchronously on the writer without holding mutex_. The book is then looked up again by
    // id, because drop may have erased it meanwhile.
    auto dropped = writer_.run<Done>([id](Database& db) { return drop_pending(db, id); });
    if (!dropped) return fail(kWriteFailed + dropped.error());
    std::lock_guard lock(mutex_);
    auto found = books_.find(id);
    if (found != books_.end()) {
      // A task in flight still finishes; if it comes back for a retry, work does not take it back,
      // because the book is now stopped.
      found->second.pending.clear();
      found->second.state = State::stopped;
    }
    return Done{};
  }
  if (action == "retry") {
    auto requeued = writer_.run<std::vector<QueuedChapter>>([id](Database& db) { return requeue_failed(db, id); });
    if (!requeued) return fail(kWriteFailed + requeued.error());
    {
      std::lock_guard lock(mutex_);
      auto found = books_.find(id);
      if (found == books_.end()) return Done{};
      Book& book = found->second;
      // The database returns every non-failed row, so pending is rebuilt from it; rows already in
      // flight are skipped so that no chapter runs twice.
      book.pending.clear();
      for (auto& chapter : *requeued) {
        if (!book.in_flight.contains(chapter.id)) book.pending.push_back(Task{std::move(chapter), {}});
      }
      book.failed = 0;
      book.state = State::running;
      fault_.clear();
    }
    wake_.notify_all();
    return Done{};
  }
  return fail("未知的缓存操作。");
}

void Cacher::settle(Book& book) {
  // Only a running book can become done, so a paused one with nothing left stays paused; the
  // database state of a done book becomes the empty string.
  if (book.state == State::running && book.pending.empty() && book.in_flight.empty()) {
    book.state = State::done;
    const std::int64_t id = book.id;
    writer_.post([id](Database& db) { (void)set_cache_state(db, id, ""); });
  }
}

Cacher::Book* Cacher::choose(Clock::time_point now, Clock::time_point& wake) {
  if (books_.empty()) return nullptr;
  // Books take turns: start after the one served last.
  auto first = books_.upper_bound(turn_);
  for (std::size_t n = 0; n < books_.size(); ++n, ++first) {
    if (first == books_.end()) first = books_.begin();
    Book& book = first->second;
    if (book.state != State::running || book.pending.empty()) continue;
    const Task& task = book.pending.front();
    Host& host = hosts_[host_of(task.chapter.url)];
    if (host.in_flight >= options_.per_host) continue;  // a finished request wakes us
    // A task may start once both its own retry time and the host's pause have passed; otherwise
    // the earliest such time becomes the wake-up.
    const auto at = std::max(task.not_before, host.next_start);
    if (at <= now) {
      turn_ = book.id;
      return &book;
    }
    wake = std::min(wake, at);
  }
  return nullptr;
}

void Cacher::work() {
  give_way_to_foreground();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Clock::now();
    auto wake = Clock::time_point::max();
    // A write fault keeps every book from starting tasks until control clears it.
    Book* chosen = fault_.empty() ? choose(now, wake) : nullptr;
    if (chosen == nullptr) {
      if (wake == Clock::time_point::max()) {
        wake_.wait(lock);
      } else {
        wake_.wait_until(lock, wake);
      }
      continue;
    }
    Task task = std::move(chosen->pending.front());
    chosen->pending.pop_front();
    chosen->in_flight.insert(task.chapter.id);
    const std::int64_t book_id = chosen->id;
    Host& host = hosts_[host_of(task.chapter.url)];
    ++host.in_flight;
    // The pause is read at each start, so set_pause affects the next request.
    host.next_start = now + std::chrono::milliseconds(pause_ms_.load());
    lock.unlock();

    enum class Outcome { stored, retry, failed, fault } outcome = Outcome::failed;
    std::string message;
    std::chrono::milliseconds wait{0};
    bool host_waits = false;
    bool retrying = false;
    web::DownloadReport report;
    auto answer = fetch_(task.chapter.url, task.chapter.smart, report);
    ++task.chapter.attempts;
    const bool has_text = answer && answer->contains("text") && (*answer)["text"].is_string() &&
                          !(*answer)["text"].get_ref<const std::string&>().empty();
    // Only a failed fetch is retried; an answer without text goes straight to failed. Waits double
    // from first_retry_wait: with 2000 ms, attempt 1 waits 2 s, attempt 2 waits 4 s and attempt 3
    // waits 8 s. With max_attempts 4, a fourth failure is final.
    if (!has_text && !answer && worth_retrying(report) && task.chapter.attempts < options_.max_attempts) {
      outcome = Outcome::retry;
      retrying = true;
      wait = options_.first_retry_wait * (1LL << (task.chapter.attempts - 1));
      if (report.retry_after) {
        wait = std::max<std::chrono::milliseconds>(wait, *report.retry_after);
        host_waits = true;
      }
      // A 429 or a Retry-After holds back the whole host, not just this chapter.
      if (report.status == 429) host_waits = true;
      wait = std::min(wait, options_.longest_wait);
    }
    // The request is over: the host's slot is free (or waits, when the server
    // asked) while the chapter is written.
    lock.lock();
    --host.in_flight;
    if (host_waits) host.next_start = std::max(host.next_start, Clock::now() + wait);
    lock.unlock();
    wake_.notify_all();
    if (has_text) {
      // The write runs with the lock released, so other workers keep scheduling while the writer
      // works.
      auto stored = writer_.run<Done>([&](Database& db) { return finish_chapter(db, task.chapter, *answer); });
      outcome = stored ? Outcome::stored : Outcome::fault;
      if (!stored) message = stored.error();
    } else if (!retrying) {
      message = answer ? kNoText : answer.error();
      auto marked = writer_.run<Done>([&](Database& db) { return mark_failed(db, task.chapter, message); });
      outcome = marked ? Outcome::failed : Outcome::fault;
      if (!marked) message = marked.error();
    }
    answer = fail("");  // the text is stored or dropped: free it before taking the lock

    lock.lock();
    const auto done_at = Clock::now();
    auto found = books_.find(book_id);
    if (found != books_.end()) {
      Book& book = found->second;
      book.in_flight.erase(task.chapter.id);
      switch (outcome) {
        case Outcome::stored:
          book.finished.push_back(done_at);
          while (!book.finished.empty() && done_at - book.finished.front() > kSpeedWindow) book.finished.pop_front();
          break;
        case Outcome::retry:
          task.not_before = done_at + wait;
          // A book stopped during the download does not take the chapter back.
          if (book.state != State::stopped) book.pending.push_front(std::move(task));
          break;
        case Outcome::failed:
          ++book.failed;
          break;
        case Outcome::fault:
          // Nothing is lost: the chapter is still queued in the file and here.
          --task.chapter.attempts;
          book.pending.push_front(std::move(task));
          // kUnavailable is passed on as it is; a message containing "full" while a size limit is
          // set becomes the size-limit text; anything else is reported as a write failure.
          fault_ = message == Writer::kUnavailable ? std::string(message)
                   : size_limited_.load() && message.find("full") != std::string::npos
                       ? std::string(kSizeLimitReached)
                       : kWriteFailed + message + "；缓存已暂停。";
          break;
      }
      settle(book);
    }
    wake_.notify_all();
  }
}

nlohmann::ordered_json Cacher::progress() {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (auto& [id, book] : books_) {
    while (!book.finished.empty() && now - book.finished.front() > kSpeedWindow) book.finished.pop_front();
    const auto remaining = static_cast<std::int64_t>(book.pending.size() + book.in_flight.size());
    // Clamped at zero: with total 100, 30 pending, 2 in flight and 3 failed, done is 65.
    const std::int64_t done = std::max<std::int64_t>(0, book.total - remaining - book.failed);
    double per_minute = 0;
    if (!book.finished.empty()) {
      // Speed is the number of completions in the last minute divided by the time since the oldest
      // of them, at least 1 s. For example, 12 completions over 30 s give 24 per minute, and 32
      // remaining chapters then give an ETA of 80 seconds.
      const double span = std::max(1.0, std::chrono::duration<double>(now - book.finished.front()).count());
      per_minute = static_cast<double>(book.finished.size()) * 60.0 / span;
    }
    nlohmann::ordered_json eta = nullptr;
    // With chapters left but no recent completion, the ETA stays null.
    if (remaining == 0) {
      eta = 0;
    } else if (per_minute > 0) {
      eta = static_cast<std::int64_t>(static_cast<double>(remaining) * 60.0 / per_minute);
    }
    // A fault shows only on running books, which report paused with the fault text as their
    // message.
    const bool faulted = !fault_.empty() && book.state == State::running;
    list.push_back({{"book", book.key},
                    {"title", book.title},
                    {"done", done},
                    {"total", book.total},
                    {"failed", book.failed},
                    {"state", faulted ? "paused" : state_name(static_cast<int>(book.state))},
                    {"speed", std::round(per_minute * 10) / 10},
                    {"etaSeconds", eta},
                    {"message", faulted ? fault_ : std::string()}});
  }
  return list;
}

bool Cacher::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, limit, [this] {
    return std::all_of(books_.begin(), books_.end(), [this](const auto& entry) {
      const Book& book = entry.second;
      // A book is idle when nothing of it is in flight and it can start nothing more: a fault
      // pauses everything, it is not running, or its queue is empty. Returns false if limit passes
      // first.
      return book.in_flight.empty() && (!fault_.empty() || book.state != State::running || book.pending.empty());
    });
  });
}

}  // namespace sornel::library
