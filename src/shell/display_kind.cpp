#include "shell/display_kind.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace sornel::shell {

namespace {

DisplayKind find_display_kind() {
  GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_WAYLAND
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) return DisplayKind::Wayland;
#endif
#ifdef GDK_WINDOWING_X11
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    // Xwayland announces itself with an extension of that name (since 23.1),
    // and before that through the names of its outputs ("XWAYLAND0").
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (XQueryExtension(gdk_x11_display_get_xdisplay(display), "XWAYLAND", &opcode, &event, &error)) {
      return DisplayKind::XWayland;
    }
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
      if (model != nullptr && g_str_has_prefix(model, "XWAYLAND")) return DisplayKind::XWayland;
    }
  }
#endif
  return DisplayKind::X11;
}

}  // namespace

DisplayKind display_kind() {
  static const DisplayKind kind = find_display_kind();
  return kind;
}

}  // namespace sornel::shell
