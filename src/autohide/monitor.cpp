#include "autohide/monitor.h"

#include <string>
#include <system_error>
#include <thread>

namespace sornel::autohide {

MonitorClock::MonitorClock() : start_(std::chrono::steady_clock::now()) {}

std::uint64_t MonitorClock::now() const {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void run_monitor(const MonitorHooks& hooks) {
  const MonitorClock clock;
  for (;;) {
    std::this_thread::sleep_for(kTickPeriod);
    if (hooks.quitting->load()) return;
    bool enabled = false;
    if (!hooks.state([&](AutoHideState& s) { enabled = s.enabled; })) continue;
    if (!enabled) continue;
    if (!hooks.post_check(clock.now())) return;
  }
}

Result<Done> start_monitor(MonitorHooks hooks) {
  try {
    std::thread([hooks = std::move(hooks)] { run_monitor(hooks); }).detach();
  } catch (const std::system_error& e) {
    return fail(std::string("无法启动自动隐藏线程：") + e.what());
  }
  return Done{};
}

}  // namespace sornel::autohide
