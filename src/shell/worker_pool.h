#pragma once
// The asynchronous pools for the long commands (downloads, books). Several
// jobs may run at once; jobs share nothing and are never waited for at exit.
#include <atomic>
#include <functional>
#include <memory>

#include <glib.h>

#include "shell/command_table.h"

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

// Where the pool commands run: page downloads on threads of their own, book
// work and the other core jobs on the rest. Opening or searching a big book
// takes its thread for seconds, and a few at once must never keep a page
// from loading. Each answer goes to `deliver`, which takes it to where it is
// due (the main loop, in the program).
class CommandPools : public CommandExecutor {
 public:
  using Deliver = std::function<void(std::function<void()>)>;
  explicit CommandPools(Deliver deliver, int core_threads = 4, int fetch_threads = 4)
      : deliver_(std::move(deliver)), core_(core_threads), fetch_(fetch_threads) {}

  void run_on_pool(std::function<AnswerText()> task, AnswerFn answer) override;
  void run_on_fetch_pool(std::function<AnswerText()> task, AnswerFn answer) override;

 private:
  void run(WorkerPool& pool, std::function<AnswerText()> task, AnswerFn answer);

  Deliver deliver_;
  WorkerPool core_;
  WorkerPool fetch_;
};

}  // namespace sornel::shell
