#pragma once
// The asynchronous pool for the long commands (downloads). Several jobs may
// run at once; jobs share nothing and are never waited for at exit.
#include <atomic>
#include <functional>
#include <memory>

#include <glib.h>

namespace sornel::shell {

class WorkerPool {
 public:
  explicit WorkerPool(int max_threads = 4) : max_threads_(max_threads) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Created on first use. False when no thread could be started.
  bool submit(std::function<void()> job);

 private:
  int max_threads_;
  GThreadPool* pool_ = nullptr;
  // Shared with every queued job, which may outlive the pool object.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace sornel::shell
