#pragma once
// The reader process: start-up in order, the event loop, closing and quitting.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "common/result.h"
#include "instance/quit_event.h"
#include "instance/single_instance.h"
#include "shell/shell.h"
#include "shell/tray.h"

namespace sornel::app {

class App {
 public:
  // The process's one App. Never destroyed: background threads that are
  // never joined may still reach it while the process ends.
  static App& instance();

  // Runs the reader until request_quit; returns the exit code.
  int run_reader(const std::vector<std::string>& args);

  // Ends the program with exit code 0 (main thread).
  void request_quit();

  // Visible, restored and focused, with the auto-hide state restarted (tray,
  // tray menu, second start; main thread).
  void show_main_window();

  AppState& state() { return state_; }
  shell::Shell& shell() { return shell_; }

 private:
  App() = default;
  Result<shell::Done> start_up_step();
  bool on_close_requested(shell::Window& window);

  AppState state_;
  shell::Shell shell_;
  // [instance] one reader per user, the update-quit event, the tray icon.
  std::unique_ptr<instance::SingleInstance> guard_;
  std::optional<instance::QuitEvent> quit_event_;
  std::unique_ptr<shell::Tray> tray_;
};

// Ends the process with a fatal start-up error naming its cause.
[[noreturn]] void fatal(const std::string& cause);

}  // namespace sornel::app
