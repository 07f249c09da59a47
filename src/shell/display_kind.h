#pragma once
// Which display server the program runs on, and what that allows: only an X
// server places windows and knows the pointer's global position, and an X
// server on a Wayland compositor knows it only over its own windows.
#include <gtk/gtk.h>

namespace sornel::shell {

enum class DisplayKind { X11, XWayland, Wayland };

// Of the default display; the answer is kept after the first call.
DisplayKind display_kind();

}  // namespace sornel::shell
