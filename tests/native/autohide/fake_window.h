#pragma once
// A window and a lock for driving the auto-hide code without a display.
#include <string>
#include <vector>

#include "autohide/window_access.h"

namespace sornel::autohide::testing {

class FakeWindow : public WindowAccess {
 public:
  bool minimized = false;
  bool visible = true;
  Point position{100, 50};
  Size size{900, 40};
  Point pointer{500, 60};
  PointerSource source = PointerSource::Global;
  CrossingState crossing_state;
  // Names of the operations that fail ("show", "hide", "minimized", ...).
  std::vector<std::string> failing;
  // Every operation in call order.
  std::vector<std::string> calls;

  Result<bool> is_minimized() override { return answer("minimized", minimized); }
  Result<bool> is_visible() override { return answer("visible", visible); }
  Result<Point> outer_position() override { return answer("position", position); }
  Result<Size> outer_size() override { return answer("size", size); }
  Result<Point> pointer_position() override { return answer("pointer", pointer); }
  PointerSource pointer_source() override { return source; }
  CrossingState crossings() override { return crossing_state; }
  Result<Done> show() override {
    auto r = answer("show", Done{});
    if (r) visible = true;
    return r;
  }
  Result<Done> hide() override {
    auto r = answer("hide", Done{});
    if (r) visible = false;
    return r;
  }

 private:
  template <typename T>
  Result<T> answer(const std::string& op, T value) {
    calls.push_back(op);
    for (const auto& f : failing) {
      if (f == op) return fail(op + " failed");
    }
    return value;
  }
};

// The record behind a lock that may be broken.
struct FakeLock {
  AutoHideState state;
  bool broken = false;
  int taken = 0;

  StateAccess access() {
    return [this](const std::function<void(AutoHideState&)>& body) {
      ++taken;
      if (broken) return false;
      body(state);
      return true;
    };
  }
};

}  // namespace sornel::autohide::testing
