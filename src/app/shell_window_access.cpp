/*
 * Adapts a shell window, looked up by label on each call, to the auto-hide interface, so a
 * vanished window becomes a failure. The display kind picks where the pointer comes from, and that
 * choice also decides whether hiding truly hides or only conceals.
 */
#include "app/shell_window_access.h"

#include "shell/display_kind.h"

namespace sornel::app {

Result<shell::Window*> ShellWindowAccess::window() {
  shell::Window* w = shell_.window(label_);
  if (w == nullptr) return fail("窗口 " + label_ + " 已不存在。");
  return w;
}

Result<bool> ShellWindowAccess::is_minimized() {
  auto w = window();
  if (!w) return fail(w.error());
  return (*w)->minimized();
}

Result<bool> ShellWindowAccess::is_visible() {
  auto w = window();
  if (!w) return fail(w.error());
  return (*w)->visible();
}

Result<autohide::Point> ShellWindowAccess::outer_position() {
  auto w = window();
  if (!w) return fail(w.error());
  const shell::Rect r = (*w)->outer();
  const double s = (*w)->scale();
  // The rectangle is multiplied by the window scale to give physical pixels, as the auto-hide
  // check expects; for example, x 100 at scale 2 gives 200.
  return autohide::Point{r.x * s, r.y * s};
}

Result<autohide::Size> ShellWindowAccess::outer_size() {
  auto w = window();
  if (!w) return fail(w.error());
  const shell::Rect r = (*w)->outer();
  const double s = (*w)->scale();
  return autohide::Size{r.width * s, r.height * s};
}

Result<autohide::Point> ShellWindowAccess::pointer_position() {
  auto p = shell_.cursor_position();
  if (!p) return fail(p.error());
  // The cursor position is passed through without scaling.
  return autohide::Point{p->x, p->y};
}

autohide::PointerSource ShellWindowAccess::pointer_source() {
  // The test hook's pointer stands in for a global position.
  if (shell_.pointer_overridden()) return autohide::PointerSource::Global;
  switch (shell::display_kind()) {
    case shell::DisplayKind::X11:
      return autohide::PointerSource::Global;
    case shell::DisplayKind::XWayland:
      return autohide::PointerSource::FreezingGlobal;
    case shell::DisplayKind::Wayland:
      return autohide::PointerSource::Crossings;
  }
  // Reached only if display_kind gives a value outside the three cases; it falls back to a global
  // pointer.
  return autohide::PointerSource::Global;
}

autohide::CrossingState ShellWindowAccess::crossings() {
  auto w = window();
  // A missing window gives no crossing state rather than an error.
  if (!w) return std::nullopt;
  return (*w)->pointer_crossings();
}

Result<autohide::Done> ShellWindowAccess::show() {
  auto w = window();
  if (!w) return fail(w.error());
  (*w)->show();
  return autohide::Done{};
}

Result<autohide::Done> ShellWindowAccess::hide() {
  auto w = window();
  if (!w) return fail(w.error());
  // Where the return is told by an enter event, the window must stay there to hear it.
  if (pointer_source() == autohide::PointerSource::Global) {
    (*w)->hide();
  } else {
    (*w)->conceal();
  }
  return autohide::Done{};
}

}  // namespace sornel::app
