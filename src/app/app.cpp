#include "app/app.h"

#include <cstdio>
#include <cstdlib>

#include <csignal>

#include <glib-unix.h>
#include <unistd.h>
#include <gtk/gtk.h>

#include "app/commands.h"
#include "app/display_choice.h"
#include "app/main_window.h"
#include "app/shell_window_access.h"
#include "autohide/commands.h"
#include "autohide/monitor.h"
#include "instance/app_icon.h"
#include "instance/reader_tray.h"
#include "instance/forwarded_start.h"
#include "instance/open_paths.h"
#include "instance/runtime_dir.h"
#include "instance/second_start.h"
#include "shell/hook_points.h"
#include "text/page_path.h"
#ifdef SORNEL_TEST_HOOK
#include "shell/test_hook.h"
#endif

namespace sornel::app {

namespace {

constexpr const char* kHowToComeBack = "窗口已隐藏：再次启动 Sornel 或使用老板键即可显示。";

}  // namespace

App& App::instance() {
  static App* app = new App();
  return *app;
}

void fatal(const std::string& cause) {
  std::fprintf(stderr, "Sornel 无法启动：%s\n", cause.c_str());
  std::exit(1);
}

int App::run_reader(const std::vector<std::string>& args) {
  // --- [instance] single-instance guard: a second start forwards its
  // arguments and ends here, before it needs a display or makes a window.
  guard_ = instance::SingleInstance::acquire_for_process(args, [this](const instance::ForwardedStart& start) {
    instance::handle_second_start(start, {[this] { request_quit(); }, [this] { show_main_window(); },
                                          [this] { toggle_main_window(); },
                                          [this](const std::vector<std::string>& files) { open_files(files); }});
  });
  if (!guard_) return 0;
  // This start is the reader: it opens the files it was given ("--toggle"
  // just starts it).
  files_to_open_ = instance::read_start_request(args, instance::current_directory_bytes()).files;

  gdk_set_allowed_backends(kAllowedBackends);
  int argc = 0;
  char** argv = nullptr;
  if (!gtk_init_check(&argc, &argv)) fatal(display_failure_text(display_environment()));

  register_commands(
      shell_.commands(), state_,
      [this](const std::string& label) { return std::make_unique<ShellWindowAccess>(shell_, label); },
      TextServer{[this](std::string text, const std::string& reader) { return shell_.serve_once(std::move(text), reader); },
                 [this](const std::string& reader, const std::string& slot) {
                   return shell_.begin_text_turn(reader, slot);
                 },
                 [this](std::string text, const std::string& reader, const std::string& slot, std::uint64_t turn) {
                   return shell_.serve_in_turn(std::move(text), reader, slot, turn);
                 }});
  register_desktop_commands();
  // The library opens on its own thread now, so that the first page finds it
  // ready and the queue of the last run goes on; reading never waits for it.
  state_.library.get();
  shell_.set_close_handler([this](shell::Window& window) { return on_close_requested(window); });
  shell_.set_drop_handler([this](shell::Window& window, const std::vector<std::string>& paths) {
    if (window.label() == "main") open_files(paths);
  });
  shell::hook_points().state = [this] { return to_json(state_); };

  auto main = shell_.start(main_window_definition());
  if (!main) fatal(main.error());
#ifdef SORNEL_TEST_HOOK
  if (auto hook = shell::start_test_hook(shell_); !hook) fatal(hook.error());
#endif

  if (auto step = start_up_step(); !step) fatal(step.error());

  // The end of a session (SIGTERM, SIGHUP) or Ctrl+C in a terminal quits as
  // the tray's quit item does, so nothing of ours is left behind.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer self) {
          static_cast<App*>(self)->request_quit();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  const int code = shell_.run();
  shell_.close_down();
  // --- [instance] end of the event loop: the quit event's name first, then
  // the guard, so a start waiting for the lock finds nothing of ours left.
  if (quit_event_) quit_event_->remove_file();
  guard_->release();
  if (!private_dir_.empty()) ::rmdir(private_dir_.c_str());
  return code;
}

Result<shell::Done> App::start_up_step() {
  // (a) [instance] the update-quit event and its waiter thread.
  // Without a folder of our own that others can find (another user took its
  // name), reading goes on without the event and the guard, said once.
  if (auto dir = instance::runtime_dir(true); dir) {
    auto event = instance::QuitEvent::create(*dir);
    if (!event) return fail(event.error());
    quit_event_.emplace(std::move(event.value()));
    auto waiter = quit_event_->start_waiter([this] { shell_.post([this] { request_quit(); }); });
    if (!waiter) return fail(waiter.error());
  } else {
    auto fresh = instance::fresh_private_dir();
    if (fresh) private_dir_ = *fresh;
    std::fprintf(stderr, "Sornel：%s；改用私有目录 %s，本次运行不检查重复启动，也不响应更新退出信号。\n",
                 dir.error().c_str(), fresh ? fresh->c_str() : fresh.error().c_str());
  }

  // (b) the auto-hide monitor thread: checks run on the main thread.
  autohide::MonitorHooks monitor;
  monitor.quitting = &state_.quitting;
  monitor.state = auto_hide_access(state_);
  monitor.post_check = [this](std::uint64_t now) {
    return shell_.post([this, now] {
      ShellWindowAccess main(shell_, "main");
      autohide::run_check(shell_.window("main") != nullptr ? &main : nullptr, auto_hide_access(state_), now);
    });
  };
  if (auto started = autohide::start_monitor(std::move(monitor)); !started) return fail(started.error());

  // (c) [instance] the tray icon with its menu.
  shell::TrayDefinition tray;
  tray.id = instance::kTrayId;
  tray.png = instance::app_icon_png();
  tray.tooltip = instance::kTrayTooltip;
  for (const auto& item : instance::reader_tray_menu()) tray.menu.push_back({item.id, item.text});
  auto created = shell::Tray::create(
      tray, [this] { show_main_window(); },
      [this](const std::string& id) {
        switch (instance::tray_menu_action(id)) {
          case instance::TrayAction::ShowMainWindow:
            show_main_window();
            break;
          case instance::TrayAction::ShowLibrary:
            // The window opens over the reader, which comes forward with it.
            show_main_window();
            shell_.emit("main", std::string(instance::kShowLibraryEvent), nullptr);
            break;
          case instance::TrayAction::Quit:
            request_quit();
            break;
          case instance::TrayAction::None:
            break;
        }
      });
  if (!created) return fail(created.error());
  tray_ = std::move(created.value());
  shell::hook_points().tray = [this](const std::string& action,
                                     const std::string& id) -> Result<nlohmann::ordered_json> {
    if (action == "left-click") {
      tray_->left_click();
      return nlohmann::ordered_json(nullptr);
    }
    if (action == "menu") return tray_->choose(id);
    if (action == "describe") return tray_->describe();
    return fail("unknown tray action \"" + action + "\"");
  };

  return shell::Done{};
}

void App::register_desktop_commands() {
  shell_.commands().add({"take_files_to_open", {}, shell::RunsOn::MainThread,
                         [this](const shell::Json&, const shell::CallContext&) -> Result<shell::Json> {
                           // As the page can hold them: a name that is not UTF-8 as its address.
                           shell::Json files = shell::Json::array();
                           for (const auto& file : files_to_open_) files.push_back(text::path_for_page(file));
                           files_to_open_.clear();
                           return files;
                         }});
  boss_key_ = std::make_unique<shell::GlobalHotkey>([this] { toggle_main_window(); });
  shell_.commands().add({"set_boss_key", {{"key", shell::ArgType::Text}}, shell::RunsOn::MainThread,
                         [this](const shell::Json& args, const shell::CallContext&) -> Result<shell::Json> {
                           auto grabbed = boss_key_->set(args["key"].get<std::string>());
                           if (!grabbed) return fail(grabbed.error());
                           return shell::Json(*grabbed);
                         }});
}

void App::open_files(const std::vector<std::string>& files) {
  files_to_open_ = files;
  shell_.emit("main", "reader-open-files", nullptr);
}

void App::toggle_main_window() {
  shell::Window* main = shell_.window("main");
  if (main != nullptr && main->visible() && !main->minimized()) {
    hidden_by_boss_key_.clear();
    for (const auto& label : shell_.labels()) {
      shell::Window* window = shell_.window(label);
      if (window == nullptr || !window->visible()) continue;
      if (label != "main") hidden_by_boss_key_.push_back(label);
      window->hide();
    }
    return;
  }
  show_main_window();
  for (const auto& label : hidden_by_boss_key_) {
    if (shell::Window* window = shell_.window(label)) window->show();
  }
  hidden_by_boss_key_.clear();
}

bool App::on_close_requested(shell::Window& window) {
  if (window.label() != "main") return false;
  if (state_.quitting.load()) return false;
  // The reader lives on in the tray: hide instead of closing.
  window.hide();
  // Without a tray to click, say once how the window comes back.
  if (!told_how_to_come_back_ && tray_ && !tray_->shown_somewhere()) {
    told_how_to_come_back_ = true;
    shell_.dialogs().notice(kHowToComeBack, "Sornel", GTK_WIDGET(window.gtk()));
  }
  return true;
}

// [instance]
void App::show_main_window() {
  shell::Window* main = shell_.window("main");
  std::optional<instance::MainWindowRequests> requests;
  if (main != nullptr) {
    requests = instance::MainWindowRequests{[main] { main->unminimize(); }, [main] { main->show(); },
                                            [main] { main->focus(); }};
  }
  instance::show_main_window(requests, auto_hide_access(state_));
}

void App::request_quit() {
  state_.quitting.store(true);
  if (!shell_.request_exit(0)) std::exit(0);
}

}  // namespace sornel::app
