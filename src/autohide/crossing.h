#pragma once
// Whether the pointer is over the main window, told by the window's own enter
// and leave events. Not every display server gives a global pointer position:
// native Wayland gives none, and an X server on a Wayland compositor only
// knows it while the pointer is over one of its own windows.
#include <optional>

namespace sornel::autohide {

enum class CrossingType { Enter, Leave };

// The toolkit's crossing modes and details, one for one.
enum class CrossingMode { Normal, Grab, Ungrab, ToolkitGrab, ToolkitUngrab, StateChanged, TouchBegin, TouchEnd, DeviceSwitch };
enum class CrossingDetail { Ancestor, Virtual, Inferior, Nonlinear, NonlinearVirtual, Unknown };

struct Crossing {
  CrossingType type = CrossingType::Enter;
  CrossingMode mode = CrossingMode::Normal;
  CrossingDetail detail = CrossingDetail::Nonlinear;
};

// What the crossings seen so far say: empty until one counts.
using CrossingState = std::optional<bool>;

// Inside after an enter, outside after a leave. A move between the window and
// its own child windows, and a pointer grab taken or given back (a popup menu,
// a move drag), say nothing about where the pointer is.
CrossingState after_crossing(CrossingState state, const Crossing& crossing);

enum class PointerSource {
  // The polled global position is always right (X11).
  Global,
  // There is no global position (native Wayland).
  Crossings,
  // A global position that freezes while the pointer is over other clients'
  // surfaces (X11 on a Wayland compositor).
  FreezingGlobal,
};

// Whether the pointer counts as inside. `global_inside` is the polled
// position tested against the window's rectangle; it is not consulted for
// `Crossings`.
bool pointer_inside(PointerSource source, CrossingState crossings, bool global_inside);

}  // namespace sornel::autohide
