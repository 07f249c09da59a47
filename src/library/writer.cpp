/*
 * Runs one thread that opens the library file and then runs posted jobs one at a time, in order,
 * on the single writing connection. opened_ records the outcome of the open under the mutex, and
 * opened_wake_ releases wait_open callers. After a failed open, jobs still run but receive a null
 * database, which post skips and run answers with kUnavailable. Destruction sets stopping_, lets
 * the queue drain, checkpoints the WAL and joins the thread.
 */
#include "library/writer.h"

#include "library/library_file.h"

namespace sornel::library {

Writer::Writer(std::string path) : path_(std::move(path)) {
  // The thread starts in the body, after every member it uses has been constructed.
  thread_ = std::thread([this] { loop(); });
}

Writer::~Writer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

Result<std::string> Writer::wait_open() {
  std::unique_lock lock(mutex_);
  opened_wake_.wait(lock, [this] { return opened_.has_value(); });
  return *opened_;
}

std::optional<Result<std::string>> Writer::open_state() {
  std::lock_guard lock(mutex_);
  return opened_;
}

void Writer::post(std::function<void(Database&)> job) {
  post_job([job = std::move(job)](Database* db) {
    if (db != nullptr) job(*db);
  });
}

void Writer::post_job(std::function<void(Database*)> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void Writer::loop() {
  auto opened = open_library_file(path_);
  std::optional<Database> db;
  {
    std::lock_guard lock(mutex_);
    if (opened) {
      db.emplace(std::move(opened->db));
      opened_ = opened->notice;
    } else {
      opened_ = fail(opened.error());
    }
  }
  opened_wake_.notify_all();
  for (;;) {
    std::function<void(Database*)> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // The loop breaks only when stopping is set and the queue is empty, so jobs posted before
      // destruction still run.
      if (jobs_.empty()) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs outside the lock so other threads can post meanwhile. A job must not call run
    // on this writer, since the thread would then wait on itself.
    job(db ? &*db : nullptr);
  }
  // Folds the WAL into the file so that a clean quit leaves one file behind.
  if (db) (void)db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace sornel::library
