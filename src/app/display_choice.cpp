/*
 * Reads the three display variables and turns them into the cause shown when no display could be
 * opened, choosing one message by which variables are set.
 */
#include "app/display_choice.h"

#include <cstdlib>

namespace sornel::app {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable becomes empty, so a variable set to an empty value looks the same as an
  // unset one.
  return value != nullptr ? value : "";
}

}  // namespace

DisplayEnvironment display_environment() {
  return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("GDK_BACKEND")};
}

std::string display_failure_text(const DisplayEnvironment& env) {
  // Checked first: when GDK_BACKEND is set, the message names only it, whatever DISPLAY or
  // WAYLAND_DISPLAY hold.
  if (!env.gdk_backend.empty()) {
    return "无法连接到显示器（GDK_BACKEND=" + env.gdk_backend + "）。请确认该显示器可用，或取消 GDK_BACKEND 设置。";
  }
  if (!env.display.empty() && !env.wayland_display.empty()) {
    return "无法连接到显示器：X11（DISPLAY=" + env.display + "）和 Wayland（WAYLAND_DISPLAY=" + env.wayland_display +
           "）都不可用；可用 GDK_BACKEND=x11 或 GDK_BACKEND=wayland 指定其一。";
  }
  if (!env.display.empty()) {
    return "无法连接到显示器（需要 X11）。DISPLAY=" + env.display +
           " 不可用；在 Wayland 桌面上也可设置 WAYLAND_DISPLAY 或 GDK_BACKEND=wayland。";
  }
  if (!env.wayland_display.empty()) {
    return "无法连接到显示器：Wayland（WAYLAND_DISPLAY=" + env.wayland_display +
           "）不可用；也可设置 DISPLAY，用 GDK_BACKEND=x11 经 XWayland 运行。";
  }
  return "无法连接到显示器：没有设置 DISPLAY（X11）或 WAYLAND_DISPLAY（Wayland）；可用 GDK_BACKEND=x11 或 "
         "GDK_BACKEND=wayland 指定。";
}

}  // namespace sornel::app
