#pragma once
// The one connection that writes, on a thread of its own: every change to the
// library is a job run there in turn. The thread opens the file first.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/result.h"
#include "library/database.h"

namespace sornel::library {

class Writer {
 public:
  explicit Writer(std::string path);
  ~Writer();  // runs the jobs already posted, then closes the file
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Waits until the file is open: the notice of a file moved aside ("" when
  // none), or why no library could be opened.
  Result<std::string> wait_open();
  // Without waiting: nothing while the file is still being opened.
  std::optional<Result<std::string>> open_state();

  // Runs `job` on the writer's thread and waits for its result. Never call
  // from the main thread.
  template <typename T>
  Result<T> run(std::function<Result<T>(Database&)> job) {
    auto promise = std::make_shared<std::promise<Result<T>>>();
    auto future = promise->get_future();
    post_job([promise, job = std::move(job)](Database* db) {
      if (db == nullptr) {
        promise->set_value(fail(kUnavailable));
      } else {
        promise->set_value(job(*db));
      }
    });
    return future.get();
  }

  // Runs `job` later on the writer's thread; safe from any thread.
  void post(std::function<void(Database&)> job);

  static constexpr const char* kUnavailable = "离线书库不可用。";

 private:
  void post_job(std::function<void(Database*)> job);
  void loop();

  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void(Database*)>> jobs_;
  bool stopping_ = false;
  std::optional<Result<std::string>> opened_;
  std::condition_variable opened_wake_;
  std::thread thread_;
};

}  // namespace sornel::library
