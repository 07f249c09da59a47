#include "shell/worker_pool.h"

#include <exception>

namespace sornel::shell {

namespace {

struct QueuedJob {
  std::function<void()> run;
  std::shared_ptr<const std::atomic<bool>> closed;
};

void run_job(gpointer data, gpointer /*user_data*/) {
  auto* job = static_cast<QueuedJob*>(data);
  // Nothing may escape into GLib's thread; jobs report their own failures.
  if (!job->closed->load()) {
    try {
      job->run();
    } catch (...) {
    }
  }
  delete job;
}

}  // namespace

WorkerPool::~WorkerPool() {
  if (pool_ == nullptr) return;
  // Running jobs are not waited for. Queued ones are skipped and freed by the
  // pool's threads: GLib's own way of dropping them (a free function on the
  // queue) also hands that function its internal wake-up markers.
  closed_->store(true);
  g_thread_pool_free(pool_, FALSE, FALSE);
}

bool WorkerPool::submit(std::function<void()> job) {
  if (pool_ == nullptr) {
    pool_ = g_thread_pool_new(run_job, nullptr, max_threads_, FALSE, nullptr);
    if (pool_ == nullptr) return false;
  }
  auto* queued = new QueuedJob{std::move(job), closed_};
  if (!g_thread_pool_push(pool_, queued, nullptr)) {
    delete queued;
    return false;
  }
  return true;
}

}  // namespace sornel::shell
