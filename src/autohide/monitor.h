#pragma once
// The monitor thread: every tick it looks at `quitting` and `enabled` and,
// while the option is on, posts a check stamped with the monitor clock to the
// main thread. It never runs a check itself.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "autohide/window_access.h"
#include "common/result.h"

namespace sornel::autohide {

inline constexpr std::chrono::milliseconds kTickPeriod{50};

// Milliseconds since the clock was made, from the monotonic clock.
class MonitorClock {
 public:
  MonitorClock();
  std::uint64_t now() const;

 private:
  std::chrono::steady_clock::time_point start_;
};

struct MonitorHooks {
  const std::atomic<bool>* quitting = nullptr;
  StateAccess state;
  // Queues a check for the main thread; false once the event loop is gone.
  std::function<bool(std::uint64_t now)> post_check;
};

// The thread's body; returns when `quitting` is set or posting fails.
void run_monitor(const MonitorHooks& hooks);

// Starts the thread, which is never joined.
Result<Done> start_monitor(MonitorHooks hooks);

}  // namespace sornel::autohide
