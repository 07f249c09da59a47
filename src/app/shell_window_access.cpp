#include "app/shell_window_access.h"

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
  return autohide::Point{p->x, p->y};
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
  (*w)->hide();
  return autohide::Done{};
}

}  // namespace sornel::app
