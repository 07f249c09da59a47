#pragma once
// The few window operations the monitor needs, so that it can be driven by
// the real shell on the main thread or by a test without a display.
#include <functional>
#include <variant>

#include "autohide/auto_hide_state.h"
#include "autohide/check.h"
#include "common/result.h"

namespace sornel::autohide {

using Done = std::monostate;

class WindowAccess {
 public:
  virtual ~WindowAccess() = default;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_visible() = 0;
  // Outer rectangle and pointer in physical screen pixels.
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> outer_size() = 0;
  virtual Result<Point> pointer_position() = 0;
  // Whether the display server gives a pointer position, and what the
  // window's own enter and leave events said.
  virtual PointerSource pointer_source() { return PointerSource::Global; }
  virtual CrossingState crossings() { return std::nullopt; }
  virtual Result<Done> show() = 0;
  virtual Result<Done> hide() = 0;
};

// Runs `body` on the record while holding its lock. Returns false without
// running it when the lock is broken.
using StateAccess = std::function<bool(const std::function<void(AutoHideState&)>& body)>;

}  // namespace sornel::autohide
