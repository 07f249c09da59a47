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

void CommandPools::run_on_pool(std::function<AnswerText()> task, AnswerFn answer) {
  run(core_, std::move(task), std::move(answer));
}

void CommandPools::run_on_fetch_pool(std::function<AnswerText()> task, AnswerFn answer) {
  run(fetch_, std::move(task), std::move(answer));
}

void CommandPools::run(WorkerPool& pool, std::function<AnswerText()> task, AnswerFn answer) {
  auto shared_answer = std::make_shared<AnswerFn>(std::move(answer));
  // The job keeps its own way back: a running job is not waited for when the pools go.
  const bool queued = pool.submit([deliver = deliver_, task = std::move(task), shared_answer]() mutable {
    AnswerText text = task();
    // The answer (and whatever it holds) lives and dies where it is delivered.
    auto holder = std::move(shared_answer);
    deliver([holder = std::move(holder), text = std::move(text)]() mutable { (*holder)(std::move(text)); });
  });
  if (!queued) (*shared_answer)(fail("无法启动后台任务。"));
}

}  // namespace sornel::shell
