/*
 * Runs run_monitor on a real thread against a mutex-guarded state record and a posting callback.
 * It checks that the monitor posts only while the option is on and the lock works, that its stamps
 * rise, and that it ends when quitting is set or a post fails. The test thread changes the record
 * through set while the monitor reads it, and it waits by counting reads rather than by sleeping a
 * fixed time.
 */
#include "autohide/monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_window.h"

namespace sornel::autohide {
namespace {

// A lock for the monitor thread, which reads under it while the test writes.
struct SharedLock {
  std::mutex mutex;
  AutoHideState state;
  bool broken = false;
  // Atomic, so the test can poll it from its own thread without taking the mutex.
  std::atomic<int> reads{0};

  StateAccess access() {
    return [this](const std::function<void(AutoHideState&)>& body) {
      std::lock_guard guard(mutex);
      ++reads;
      // A broken lock still counts the read, so the test can see the monitor keep polling.
      if (broken) return false;
      body(state);
      return true;
    };
  }
  void set(bool enabled, bool is_broken = false) {
    std::lock_guard guard(mutex);
    state.enabled = enabled;
    broken = is_broken;
  }
};

struct Posts {
  std::mutex mutex;
  std::vector<std::uint64_t> stamps;
  bool accept = true;
  std::size_t size() {
    std::lock_guard guard(mutex);
    return stamps.size();
  }
};

// Polls every 5 ms until the condition holds, with no time limit of its own.
void wait_until(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(Monitor, PostsOnlyWhileEnabledAndStopsWhenQuitting) {
  SharedLock lock;
  Posts posts;
  std::atomic<bool> quitting{false};
  MonitorHooks hooks{&quitting, lock.access(), [&](std::uint64_t now) {
                       std::lock_guard guard(posts.mutex);
                       posts.stamps.push_back(now);
                       return true;
                     }};
  auto done = std::async(std::launch::async, [&] { run_monitor(hooks); });

  // Three reads with the option off give the monitor several chances to post.
  wait_until([&] { return lock.reads >= 3; });
  EXPECT_EQ(posts.size(), 0u) << "option off: nothing posted";

  lock.set(false, true);
  // Counting from here makes the wait cover reads made after the lock broke.
  const int before = lock.reads;
  wait_until([&] { return lock.reads >= before + 3; });
  EXPECT_EQ(posts.size(), 0u) << "broken lock: nothing posted";

  lock.set(true);
  wait_until([&] { return posts.size() >= 3; });
  {
    std::lock_guard guard(posts.mutex);
    for (std::size_t i = 1; i < posts.stamps.size(); ++i) {
      EXPECT_GT(posts.stamps[i], posts.stamps[i - 1]) << "the monitor clock only moves forward between ticks";
    }
  }
  // The monitor sees the flag on a later tick and returns from run_monitor.
  quitting = true;
  done.get();  // returns: the thread ended on its own
}

TEST(Monitor, EndsWhenPostingFails) {
  SharedLock lock;
  lock.set(true);
  std::atomic<bool> quitting{false};
  std::atomic<int> attempts{0};
  MonitorHooks hooks{&quitting, lock.access(), [&](std::uint64_t) {
                       ++attempts;
                       return false;
                     }};
  // Runs on the test thread, so the call must return for the test to end.
  run_monitor(hooks);
  EXPECT_EQ(attempts, 1);
}

TEST(MonitorClock, CountsMillisecondsFromItsStart) {
  MonitorClock clock;
  const std::uint64_t first = clock.now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t second = clock.now();
  // The clock's count must grow by at least the time slept.
  EXPECT_GE(second - first, 20u);
}

}  // namespace
}  // namespace sornel::autohide
