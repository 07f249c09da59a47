#pragma once
// One tick of the mouse-leave monitor, as a pure function: the caller
// gathers the window facts on the main thread, applies the new state under
// the lock and carries out the window request, if any.
#include <cstdint>
#include <optional>

#include "autohide/auto_hide_state.h"
#include "autohide/crossing.h"

namespace sornel::autohide {

// The monitor hides only after the pointer has been away this long.
inline constexpr std::uint64_t kLeaveDelayMs = 200;

// Physical screen pixels. A coordinate may be NaN when the shell could not
// give a number; such a pointer is outside everything.
struct Point {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

// What the main thread learnt about the main window; an empty field is a
// query that failed. Queries after a failed or positive `minimized` are not
// needed and may be left empty, and so are the rectangle and the pointer when
// `source` says the display server gives no pointer position.
struct WindowFacts {
  std::optional<bool> minimized;
  std::optional<Point> outer_position;
  std::optional<Size> outer_size;
  std::optional<Point> pointer;
  std::optional<bool> visible;
  PointerSource source = PointerSource::Global;
  CrossingState crossings;
};

enum class WindowRequest { None, Show, Hide };

struct CheckOutcome {
  AutoHideState state;
  WindowRequest request = WindowRequest::None;
};

// Left and top edges are inside, right and bottom edges outside.
bool is_inside(Point pointer, Point position, Size size);

// Back to first-show protection; `enabled` is kept.
AutoHideState reset(AutoHideState state);

CheckOutcome check(const AutoHideState& state, std::uint64_t now, const WindowFacts& facts);

// After the show or hide asked for by `check` failed: the state to keep. The
// caller then asks for the window to be shown and ignores that outcome, so a
// failure never leaves the window hidden while the monitor believes otherwise.
AutoHideState after_failed_request(const AutoHideState& state);

}  // namespace sornel::autohide
