/*
 * Checks, under concurrency, the chapter and catalog downloads against a local TestServer, the
 * WorkerPool's handling of throwing and still-queued jobs, and BreakableLock's counting and
 * breaking. The download test runs every task once alone to get a baseline, then all at once, and
 * expects identical strings. The pool tests keep what jobs touch in shared or outliving objects,
 * because jobs may run after the pool is gone. The lock tests check that no update is lost, and
 * that one thrown callback makes the lock refuse every later caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/breakable_lock.h"
#include "shell/worker_pool.h"
#include "test_server.h"
#include "web/catalog.h"
#include "web/fetch.h"
#include "web/web_page.h"

namespace {

using sornel::web::testing::Connection;
using sornel::web::testing::Request;
using sornel::web::testing::TestServer;

// Builds one anchor per chapter from first to first + count - 1; for example, (1, 3) links
// /book/1.html, /book/2.html and /book/3.html.
std::string chapter_links(int first, int count) {
  std::string out;
  for (int i = first; i < first + count; ++i) {
    out += "<a href='/book/" + std::to_string(i) + ".html'>第" + std::to_string(i) + "章 名</a>";
  }
  return out;
}

// A small site: chapter pages that link a catalog, the catalog, and pages that
// fail in the ways a real site does, all served at the same time.
TestServer site() {
  return TestServer([](const Request& request, Connection& connection) {
    const std::string& path = request.target;
    if (path == "/book/") {
      connection.respond(200, "<title>书</title><h1>书名</h1>" + chapter_links(1, 300));
    } else if (path.starts_with("/book/")) {
      // The number lies between "/book/" and the first dot: for "/book/12.html" the dot is at
      // index 8, so substr(6, 2) gives "12".
      const std::string number = path.substr(6, path.find('.') - 6);
      connection.respond(200, "<title>第" + number + "章</title><h1>第" + number + "章 名</h1><div id='content'><p>" +
                                  number + "</p></div>" + chapter_links(1, 3) + "<a href='/book/'>章节目录</a>");
    } else if (path == "/gone") {
      connection.respond(404, "not here");
    } else {
      // Any other path, "/reset" included, gets a TCP reset rather than an HTTP answer.
      connection.reset();
    }
  });
}

// One download, summed up as the page would see it: the record or the message.
std::string download(const TestServer& server, int task) {
  const std::string chapter = server.url("/book/" + std::to_string(task) + ".html");
  // The remainder picks the kind of task: 0 and 1 fetch the chapter page or its catalog, 2 gets a
  // 404 and 3 a reset. For example, task 5 fetches the catalog by way of /book/5.html.
  switch (task % 4) {
    case 0: {
      auto page = sornel::web::fetch_page(chapter);
      return page.ok() ? sornel::web::to_json(*page).dump() : "error " + page.error();
    }
    case 1: {
      auto catalog = sornel::web::fetch_catalog(chapter);
      return catalog.ok() ? sornel::web::to_json(*catalog).dump() : "error " + catalog.error();
    }
    case 2: {
      auto page = sornel::web::fetch_page(server.url("/gone"));
      return page.ok() ? sornel::web::to_json(*page).dump() : "error " + page.error();
    }
    default: {
      auto catalog = sornel::web::fetch_catalog(server.url("/reset"));
      return catalog.ok() ? sornel::web::to_json(*catalog).dump() : "error " + catalog.error();
    }
  }
}

TEST(ConcurrentDownloads, PagesAndCatalogsAtOnceGiveWhatTheyGiveAlone) {
  TestServer server = site();
  constexpr int kTasks = 24;
  std::vector<std::string> alone(kTasks);
  // This sequential pass is the baseline, with no other request in flight.
  for (int task = 0; task < kTasks; ++task) alone[task] = download(server, task);
  // The answers are the real ones, not four copies of one failure.
  EXPECT_NE(alone[0].find("第0章"), std::string::npos) << alone[0];
  // The chapter page holds only three chapter links, so finding chapter 300 shows the catalog came
  // from the linked "/book/" page.
  EXPECT_NE(alone[1].find("/book/300.html"), std::string::npos) << alone[1];
  EXPECT_TRUE(alone[2].starts_with("error ")) << alone[2];
  EXPECT_TRUE(alone[3].starts_with("error ")) << alone[3];

  std::vector<std::string> together(kTasks);
  std::vector<std::thread> threads;
  for (int task = 0; task < kTasks; ++task) {
    // Each thread writes only its own slot, so the vector needs no lock; task is captured by
    // value.
    threads.emplace_back([&, task] { together[task] = download(server, task); });
  }
  for (auto& thread : threads) thread.join();
  for (int task = 0; task < kTasks; ++task) EXPECT_EQ(together[task], alone[task]) << task;
}

TEST(WorkerPool, RunsEveryJobAndSurvivesOneThatThrows) {
  // The pool does not wait for running jobs when it goes, so what they touch
  // is theirs: a job may still be inside notify_all after the test returns.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::map<int, int> runs;
  };
  auto shared = std::make_shared<Shared>();
  constexpr int kJobs = 64;
  {
    sornel::shell::WorkerPool pool(4);
    for (int i = 0; i < kJobs; ++i) {
      // Jobs 0, 7, …, 63 throw (ten of them), but only after recording their run and notifying, so
      // the wait below still completes.
      ASSERT_TRUE(pool.submit([shared, i] {
        {
          std::lock_guard<std::mutex> hold(shared->mutex);
          ++shared->runs[i];
        }
        shared->done.notify_all();
        if (i % 7 == 0) throw std::runtime_error("job failed");
      }));
    }
    // Declared after the pool, so this lock is released before the pool's destructor runs at the
    // end of the block.
    std::unique_lock<std::mutex> hold(shared->mutex);
    // The predicate is rechecked under the mutex, so a notify sent before this wait begins is not
    // lost.
    shared->done.wait(hold, [&] { return shared->runs.size() == kJobs; });
  }
  std::lock_guard<std::mutex> hold(shared->mutex);
  ASSERT_EQ(shared->runs.size(), static_cast<std::size_t>(kJobs));
  // A count of exactly 1 per key shows that no job ran twice and that the throwing jobs did not
  // stop the rest.
  for (const auto& [job, count] : shared->runs) EXPECT_EQ(count, 1) << job;
}

TEST(WorkerPool, JobsStillQueuedWhenThePoolGoesAreFreedNotRun) {
  // Each queued job holds a copy of token, so use_count tells how many of those jobs still exist:
  // 1 + 5 = 6 below.
  auto token = std::make_shared<int>(0);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::promise<void> finished;
  std::atomic<int> queued_runs{0};
  {
    sornel::shell::WorkerPool pool(1);
    // On a pool of one thread, this job blocks the only worker until release, which keeps the next
    // five queued.
    ASSERT_TRUE(pool.submit([&, released] {
      started.set_value();
      released.wait();
      finished.set_value();
    }));
    // Waiting until the first job runs ensures the five later jobs sit in the queue behind it.
    started.get_future().wait();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit([token, &queued_runs] { ++queued_runs; }));
    EXPECT_EQ(token.use_count(), 6);
  }
  // Released only after the pool's block has ended, so the pool was destroyed while one job ran
  // and five waited.
  release.set_value();
  finished.get_future().wait();
  // The pool's thread skips and frees the queued jobs once the running one returns.
  for (int i = 0; i < 500 && token.use_count() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(queued_runs.load(), 0);
}

TEST(BreakableLock, ManyHoldersCountWithoutLosingAnUpdate) {
  // Six threads adding 2000 each must leave 12000.
  sornel::app::BreakableLock<long> lock(0);
  constexpr int kThreads = 6;
  constexpr int kAdds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Nothing breaks the lock here, so every call is expected to run its callback and report
      // true.
      for (int i = 0; i < kAdds; ++i) EXPECT_TRUE(lock.with([](long& value) { ++value; }));
    });
  }
  for (auto& thread : threads) thread.join();
  auto guard = lock.lock();
  ASSERT_FALSE(guard.broken());
  EXPECT_EQ(guard.value(), static_cast<long>(kThreads) * kAdds);
}

TEST(BreakableLock, AFailureOnOneThreadStopsTheOthersFromTouchingTheValue) {
  sornel::app::BreakableLock<long> lock(0);
  std::atomic<int> refused{0};
  std::thread failing([&] {
    // The callback leaves the value at -1 and throws; the exception is expected to leave with(),
    // and the lock is expected to be broken.
    EXPECT_THROW(lock.with([](long& value) {
      value = -1;
      throw std::runtime_error("half-updated");
    }),
                 std::runtime_error);
  });
  // Joined before the others start, so all four find the lock already broken.
  failing.join();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      if (!lock.with([](long& value) { value = 42; })) ++refused;
    });
  }
  for (auto& thread : threads) thread.join();
  // All four must be refused, none overwriting the half-updated value.
  EXPECT_EQ(refused.load(), 4);
  EXPECT_TRUE(lock.broken());
}

}  // namespace
