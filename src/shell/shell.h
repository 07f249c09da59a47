#pragma once
// The desktop shell: one web context for all windows, windows by label, the
// event loop, tasks posted to the main thread, the worker pool, events
// between windows, and the pointer as the program sees it.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "shell/command_table.h"
#include "shell/dialogs.h"
#include "shell/menus.h"
#include "shell/served_texts.h"
#include "shell/window.h"
#include "shell/window_options.h"
#include "shell/worker_pool.h"

namespace sornel::shell {

using Done = std::monostate;

struct PointerPosition {
  double x = 0;
  double y = 0;
};

// Settles how the engine runs, through its environment: call before any
// thread starts (the environment is not safe to change beside readers).
void prepare_engine_environment();

class Shell : public CommandExecutor {
 public:
  // Called on the main thread when the user (or a page's close()) asks to
  // close a window; true cancels the close.
  using CloseHandler = std::function<bool(Window& window)>;
  // Called on the main thread with the local paths of files dropped on a window.
  using DropHandler = std::function<void(Window& window, const std::vector<std::string>& paths)>;

  Shell();
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // The web context and its persistent data folder, then the first window.
  Result<Window*> start(const WindowOptions& main_window);

  // Runs the event loop until request_exit; returns the exit code.
  int run();
  // After run(): the windows and the engine go, and its helpers are given time to
  // write what they hold (local storage) before the program ends.
  void close_down();
  // Main thread. Returns false when the loop has already ended.
  bool request_exit(int code);
  bool running() const { return !loop_ended_.load(); }

  // Any thread. False once the event loop has ended: the task is dropped.
  bool post(std::function<void()> task);

  CommandTable& commands() { return commands_; }
  void set_close_handler(CloseHandler handler) { close_handler_ = std::move(handler); }
  void set_drop_handler(DropHandler handler) { drop_handler_ = std::move(handler); }

  Window* window(const std::string& label);
  std::vector<std::string> labels() const;
  // `user_time`: the user event that asked for it, so it may take the focus.
  Result<Window*> create_window(const WindowOptions& options, guint32 user_time = 0);

  // To the window with that label, or to every window when `target` is empty.
  void emit(const std::optional<std::string>& target, const std::string& event, const nlohmann::ordered_json& payload);

  // Physical screen pixels; the test hook may stand in for the real pointer.
  Result<PointerPosition> cursor_position() const;
  void set_pointer_override(std::optional<PointerPosition> position) { pointer_override_ = position; }
  bool pointer_overridden() const { return pointer_override_.has_value(); }

  Dialogs& dialogs() { return dialogs_; }
  Menus& menus() { return menus_; }

  // CommandExecutor
  void run_on_pool(std::function<AnswerText()> task, AnswerFn answer) override;
  void run_on_fetch_pool(std::function<AnswerText()> task, AnswerFn answer) override;

  // Window notifications, from Window's signal handlers.
  bool on_close_requested(Window& window);
  void on_destroyed(const std::string& label);
  void on_files_dropped(Window& window, const std::vector<std::string>& paths);
  void on_window_event(Window& window, const std::string& name, const nlohmann::ordered_json& payload);
  void on_page_loaded(Window& window);
  // Whether a prepared tool window is waiting with its page loaded.
  bool spare_ready() const { return spare_ != nullptr && spare_->loaded(); }

  WebKitWebContext* context() const { return context_; }

  // Any thread. Keeps `text` for one taking by the page of window `reader`
  // (bridge method takeText) within a minute; the address to take it by.
  // `writer`, when given, is the window that may add to it first.
  Result<std::string> serve_once(std::string text, const std::string& reader, const std::string& writer = {});
  // Any thread. A new turn at `reader`'s `slot`: a text kept for an earlier
  // turn goes at once (see ServedTexts::begin_turn).
  std::uint64_t begin_text_turn(const std::string& reader, const std::string& slot);
  // Any thread. Like serve_once, as the slot's text; none when the turn has
  // been overtaken meanwhile.
  Result<std::optional<std::string>> serve_in_turn(std::string text, const std::string& reader,
                                                   const std::string& slot, std::uint64_t turn);
  // Main thread. The next piece of the text kept under that address for
  // window `reader` (see ServedTexts::take_piece); each piece is given out once.
  Result<ServedTexts::Piece> take_served_piece(const std::string& address, const std::string& reader,
                                               std::size_t max_bytes);
  // Main thread. Adds `more` at the end of the text `writer` began at that address.
  Result<Done> append_served_text(const std::string& address, const std::string& writer, std::string_view more);

 private:
  void arm_expiry();
  // A tool window is taken from a prepared one when it can be: creating a
  // view and loading its page is most of the time a tool window takes.
  void prepare_spare_later();
  bool is_listed(const Window& window) const;

  WebKitWebContext* context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  std::unique_ptr<Window> spare_;  // hidden, not listed, no events
  guint spare_timer_ = 0;
  CommandTable commands_;
  CloseHandler close_handler_;
  DropHandler drop_handler_;
  Dialogs dialogs_;
  Menus menus_;
  // The answers come back on the main loop.
  CommandPools pools_{[this](std::function<void()> deliver) { post(std::move(deliver)); }};
  ServedTexts served_{std::chrono::seconds(60)};
  guint expiry_timer_ = 0;
  std::optional<PointerPosition> pointer_override_;
  std::atomic<bool> loop_ended_{false};
  int exit_code_ = 0;
  bool loop_running_ = false;
};

}  // namespace sornel::shell
