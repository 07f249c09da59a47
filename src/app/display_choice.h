#pragma once
// Which display servers the reader tries, and what it says when none works.
#include <string>

namespace sornel::app {

// X11 first, so that under a Wayland desktop windows are placed and kept
// above through XWayland; Wayland itself when no X server is offered.
inline constexpr const char* kAllowedBackends = "x11,wayland";

// The environment the toolkit chose from; an unset variable is empty.
struct DisplayEnvironment {
  std::string display;          // DISPLAY
  std::string wayland_display;  // WAYLAND_DISPLAY
  std::string gdk_backend;      // GDK_BACKEND
};

DisplayEnvironment display_environment();

// The cause for the fatal start-up message after no display could be opened.
std::string display_failure_text(const DisplayEnvironment& env);

}  // namespace sornel::app
