#pragma once
// What the running reader does with a forwarded start, and bringing the main
// window back (tray, tray menu, second start).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

inline constexpr std::string_view kToggleSwitch = "--toggle";

// What a start asks of the reader, read from its arguments (the program path
// first) and its working directory.
struct StartRequest {
  bool quit = false;                // "--quit-for-update" anywhere, the program path included
  bool toggle = false;              // "--toggle" after the program path
  std::vector<std::string> files;  // text files to open, absolute, in the order given
};

// An argument after the program path that is not a switch names a file to
// open when it is a regular file, or a name ending in ".txt" (so a missing
// book is reported rather than ignored); other arguments stay ignored. A
// relative path is taken from `working_directory` and dropped when that is
// unknown (""); "file://" addresses are accepted too.
StartRequest read_start_request(const std::vector<std::string>& arguments, std::string_view working_directory);

struct SecondStartActions {
  std::function<void()> request_quit;
  std::function<void()> show_main_window;
  std::function<void()> toggle_main_window;
  std::function<void(const std::vector<std::string>&)> open_files;
};

// A forwarded start: "--quit-for-update" anywhere quits; files to open (the
// start's own list when it sent one, else those named in its arguments) are
// opened and the window brought forward; "--toggle" hides a shown reader and
// shows a hidden one; any other start brings the window forward.
void handle_second_start(const ForwardedStart& start, const SecondStartActions& actions);

}  // namespace sornel::instance
