#include "autohide/check.h"

namespace sornel::autohide {

bool is_inside(Point pointer, Point position, Size size) {
  // Comparisons with NaN are false, so a non-numeric pointer is outside.
  return pointer.x >= position.x && pointer.y >= position.y && pointer.x < position.x + size.width &&
         pointer.y < position.y + size.height;
}

AutoHideState reset(AutoHideState state) {
  state.hidden = false;
  state.entered = false;
  state.menu_open = false;
  state.leave_since.reset();
  return state;
}

CheckOutcome check(const AutoHideState& state, std::uint64_t now, const WindowFacts& facts) {
  AutoHideState next = state;

  // A minimised window is out of play, and so is one we cannot ask.
  if (!facts.minimized || *facts.minimized) return {reset(next), WindowRequest::None};

  const bool needs_position = facts.source != PointerSource::Crossings;
  if ((needs_position && (!facts.outer_position || !facts.outer_size || !facts.pointer)) || !facts.visible) {
    return {next, WindowRequest::None};
  }
  const bool inside = pointer_inside(
      facts.source, facts.crossings,
      needs_position && is_inside(*facts.pointer, *facts.outer_position, *facts.outer_size));
  const bool visible = *facts.visible;

  if (!next.enabled) return {next, WindowRequest::None};

  if (next.hidden) {
    if (!visible) {
      if (!inside) return {next, WindowRequest::None};
      // Back where the window was: show it; `entered` stays, so the next
      // leave hides again without a new first-show wait.
      next.hidden = false;
      next.leave_since.reset();
      return {next, WindowRequest::Show};
    }
    // Someone else showed it: start over, then judge the visible window.
    next = reset(next);
  } else if (!visible) {
    // Hidden by other means: never brought back from here.
    return {reset(next), WindowRequest::None};
  }

  if (inside) {
    next.entered = true;
    next.leave_since.reset();
    return {next, WindowRequest::None};
  }
  if (!next.entered || next.menu_open) return {next, WindowRequest::None};
  if (!next.leave_since) {
    next.leave_since = now;
    return {next, WindowRequest::None};
  }
  // A clock that seems to run backwards counts as no time at all.
  const std::uint64_t elapsed = now >= *next.leave_since ? now - *next.leave_since : 0;
  if (elapsed < kLeaveDelayMs) return {next, WindowRequest::None};
  next.hidden = true;
  next.leave_since.reset();
  return {next, WindowRequest::Hide};
}

AutoHideState after_failed_request(const AutoHideState& state) { return reset(state); }

}  // namespace sornel::autohide
