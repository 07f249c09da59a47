#pragma once
// What the running reader does with a forwarded start, and bringing the main
// window back (tray, tray menu, second start).
#include <functional>
#include <optional>

#include "autohide/window_access.h"
#include "instance/forwarded_start.h"

namespace sornel::instance {

// The requests `show_main_window` makes, in this order; each one's failure
// is the shell's business and does not stop the next.
struct MainWindowRequests {
  std::function<void()> unminimize;
  std::function<void()> show;
  std::function<void()> focus;
};

// Restarts the auto-hide state (unless its lock is broken) and makes the
// window visible, restored and focused. Nothing when there is no main window.
void show_main_window(const std::optional<MainWindowRequests>& main_window, const autohide::StateAccess& state);

// "--quit-for-update" anywhere among the forwarded arguments (the program
// path included) quits; any other start brings the window forward.
void handle_second_start(const ForwardedStart& start, const std::function<void()>& request_quit,
                         const std::function<void()>& show_main_window);

}  // namespace sornel::instance
