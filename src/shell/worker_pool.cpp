#include "shell/worker_pool.h"

#include <exception>

namespace sornel::shell {

namespace {

void run_job(gpointer data, gpointer /*user_data*/) {
  auto* job = static_cast<std::function<void()>*>(data);
  // Nothing may escape into GLib's thread; jobs report their own failures.
  try {
    (*job)();
  } catch (...) {
  }
  delete job;
}

// Jobs still queued when the pool goes.
void drop_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

WorkerPool::~WorkerPool() {
  // Running jobs are not waited for; queued ones are dropped (and freed) with the pool.
  if (pool_ != nullptr) g_thread_pool_free(pool_, TRUE, FALSE);
}

bool WorkerPool::submit(std::function<void()> job) {
  if (pool_ == nullptr) {
    pool_ = g_thread_pool_new_full(run_job, nullptr, drop_job, max_threads_, FALSE, nullptr);
    if (pool_ == nullptr) return false;
  }
  auto* owned = new std::function<void()>(std::move(job));
  if (!g_thread_pool_push(pool_, owned, nullptr)) {
    delete owned;
    return false;
  }
  return true;
}

}  // namespace sornel::shell
