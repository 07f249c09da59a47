#pragma once

#include <cstdint>
#include <optional>

namespace sornel::autohide {

// What the mouse-leave monitor remembers between ticks. Lives inside the
// application state so the commands and the monitor thread see one copy.
struct AutoHideState {
  bool enabled = false;
  bool hidden = false;
  bool entered = false;
  bool menu_open = false;
  // Milliseconds (monotonic) since the pointer was first seen outside.
  std::optional<std::uint64_t> leave_since;
};

}  // namespace sornel::autohide
