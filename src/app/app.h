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
#include "shell/global_hotkey.h"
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

  // The boss key: hides the reader (and its open tool windows) when it is
  // shown, shows them again when hidden (main thread).
  void toggle_main_window();

  // Text files a start asked to open; the reader page takes them (main thread).
  void open_files(const std::vector<std::string>& files);

  AppState& state() { return state_; }
  shell::Shell& shell() { return shell_; }

 private:
  App() = default;
  Result<shell::Done> start_up_step();
  bool on_close_requested(shell::Window& window);
  void register_desktop_commands();

  AppState state_;
  shell::Shell shell_;
  // [instance] one reader per user, the update-quit event, the tray icon.
  std::unique_ptr<instance::SingleInstance> guard_;
  std::optional<instance::QuitEvent> quit_event_;
  // The fresh folder used when the usual runtime folder could not be had.
  std::string private_dir_;
  std::unique_ptr<shell::Tray> tray_;
  std::unique_ptr<shell::GlobalHotkey> boss_key_;
  std::vector<std::string> files_to_open_;
  std::vector<std::string> hidden_by_boss_key_;  // windows to bring back with the reader
  bool told_how_to_come_back_ = false;
};

// Ends the process with a fatal start-up error naming its cause.
[[noreturn]] void fatal(const std::string& cause);

}  // namespace sornel::app
