#include "instance/second_start.h"

#include <algorithm>

#include "autohide/check.h"

namespace sornel::instance {

void show_main_window(const std::optional<MainWindowRequests>& main_window, const autohide::StateAccess& state) {
  if (!main_window) return;
  // The lock is let go before the window is touched. A broken lock skips
  // the clearing; the window is shown all the same.
  state([](autohide::AutoHideState& s) { s = autohide::reset(s); });
  for (const auto* request : {&main_window->unminimize, &main_window->show, &main_window->focus}) {
    if (*request) (*request)();
  }
}

void handle_second_start(const ForwardedStart& start, const std::function<void()>& request_quit,
                         const std::function<void()>& show_main_window) {
  const bool quit = std::any_of(start.arguments.begin(), start.arguments.end(),
                                [](const std::string& a) { return a == "--quit-for-update"; });
  if (quit) {
    request_quit();
  } else {
    show_main_window();
  }
}

}  // namespace sornel::instance
