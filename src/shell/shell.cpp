#include "shell/shell.h"

#include <string>

#include "shell/engine_processes.h"
#include "shell/page_origin.h"
#include "shell/scheme.h"

namespace sornel::shell {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kAppId = "com.sornel.reader";

// Not "tool-": a prepared window is no tool window until it is given a request.
constexpr const char* kSpareLabel = "spare-tool";
constexpr const char* kToolPage = "tool.html";
// After a tool window was taken, its replacement waits until the taken one has drawn.
constexpr guint kSpareDelayMs = 400;

bool is_tool_request(const WindowOptions& options) {
  return options.label.rfind("tool-", 0) == 0 && options.page.rfind(std::string(kToolPage) + "?", 0) == 0 &&
         !options.transparent;
}

struct PostedTask {
  std::function<void()> run;
};

gboolean run_posted(gpointer data) {
  auto* task = static_cast<PostedTask*>(data);
  // Failures inside posted tasks are ignored; none may unwind into GLib.
  try {
    task->run();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void enable_feature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

WebKitSettings* make_settings() {
  // Everything here is fixed before the first view exists: changing
  // acceleration settings later crashes a shared web process.
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_spatial_navigation(settings, FALSE);
  // Text on a plain surface gains nothing from the GPU, and compositing
  // buffers cost every view memory (tens of MB in all, more under a software GL).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_default_charset(settings, "utf-8");
  enable_feature(settings, "CaretPositionFromPoint");
  return settings;
}

// A window whose destroy signal is still running goes once the main loop is idle.
void delete_when_idle(Window* window) {
  g_idle_add(
      [](gpointer data) {
        delete static_cast<Window*>(data);
        return G_SOURCE_REMOVE;
      },
      window);
}

}  // namespace

void prepare_engine_environment() {
  // Pages are never composited (see make_settings), so the engine's DMA-BUF
  // renderer has nothing to carry; without it the program keeps less of the
  // graphics driver. A value the user set wins.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

Shell::Shell() = default;

Shell::~Shell() { close_down(); }

void Shell::close_down() {
  if (spare_timer_ != 0) g_source_remove(spare_timer_);
  spare_timer_ = 0;
  spare_.reset();
  if (expiry_timer_ != 0) g_source_remove(expiry_timer_);
  expiry_timer_ = 0;
  windows_.clear();
  if (settings_ != nullptr) g_object_unref(settings_);
  settings_ = nullptr;
  if (context_ == nullptr) return;
  g_object_unref(context_);
  context_ = nullptr;
  // Bounded: a helper that hangs must not keep the program (and its lock) alive.
  // Generous, though: on a busy machine the storage helper needs seconds to
  // write what the pages stored last, and cutting it short loses all of it.
  wait_for_engine_processes(std::chrono::seconds(8));
}

Result<Window*> Shell::start(const WindowOptions& main_window) {
  // One profile for every window and every version of the program, so local
  // storage is shared between windows and survives restarts and updates.
  char* data_dir = g_build_filename(g_get_user_data_dir(), kAppId, nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), kAppId, nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                   "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  if (context_ == nullptr) return fail("无法创建网页视图环境。");
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_spell_checking_enabled(context_, FALSE);
  register_page_scheme(context_);
  settings_ = make_settings();
  return create_window(main_window);
}

int Shell::run() {
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  loop_ended_ = true;
  return exit_code_;
}

bool Shell::request_exit(int code) {
  if (!loop_running_) return false;
  exit_code_ = code;
  gtk_main_quit();
  return true;
}

bool Shell::post(std::function<void()> task) {
  if (loop_ended_.load()) return false;
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new PostedTask{std::move(task)},
                  [](gpointer data) { delete static_cast<PostedTask*>(data); });
  return true;
}

Window* Shell::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Shell::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, window] : windows_) out.push_back(label);
  return out;
}

Result<Window*> Shell::create_window(const WindowOptions& options, guint32 user_time) {
  if (context_ == nullptr) return fail("窗口环境尚未建立。");
  if (windows_.count(options.label) != 0 || options.label == kSpareLabel) {
    return fail("标签为 " + options.label + " 的窗口已经存在。");
  }
  if (is_tool_request(options) && spare_ != nullptr && spare_->loaded()) {
    std::unique_ptr<Window> taken = std::move(spare_);
    Window* raw = taken.get();
    windows_.emplace(options.label, std::move(taken));
    raw->adopt(options, user_time);
    prepare_spare_later();
    return raw;
  }
  WebKitWebView* related = nullptr;
  if (auto main = windows_.find("main"); main != windows_.end()) related = main->second->view();
  auto window = std::make_unique<Window>(*this, options, context_, settings_, related, user_time);
  Window* raw = window.get();
  windows_.emplace(options.label, std::move(window));
  return raw;
}

void Shell::prepare_spare_later() {
  if (spare_ != nullptr || spare_timer_ != 0 || loop_ended_.load()) return;
  spare_timer_ = g_timeout_add_full(
      G_PRIORITY_LOW, kSpareDelayMs,
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<Shell*>(self);
        shell->spare_timer_ = 0;
        auto main = shell->windows_.find("main");
        if (shell->spare_ != nullptr || main == shell->windows_.end() || shell->context_ == nullptr) {
          return G_SOURCE_REMOVE;
        }
        WindowOptions options;
        options.label = kSpareLabel;
        options.page = kToolPage;
        options.visible = false;
        shell->spare_ = std::make_unique<Window>(*shell, options, shell->context_, shell->settings_,
                                                 main->second->view(), true);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

bool Shell::is_listed(const Window& window) const {
  auto it = windows_.find(window.label());
  return it != windows_.end() && it->second.get() == &window;
}

void Shell::on_page_loaded(Window& window) {
  // The first spare is made once the reader's own page is up, so it never slows the start.
  if (window.label() == "main") prepare_spare_later();
}

void Shell::emit(const std::optional<std::string>& target, const std::string& event, const Json& payload) {
  if (target) {
    if (Window* w = window(*target)) w->dispatch_event(event, payload);
    return;
  }
  for (const auto& [label, w] : windows_) w->dispatch_event(event, payload);
}

Result<PointerPosition> Shell::cursor_position() const {
  if (pointer_override_) return *pointer_override_;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return fail("没有显示器。");
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return fail("没有鼠标指针。");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return PointerPosition{static_cast<double>(x) * scale, static_cast<double>(y) * scale};
}

void Shell::run_on_pool(std::function<AnswerText()> task, AnswerFn answer) {
  pools_.run_on_pool(std::move(task), std::move(answer));
}

void Shell::run_on_fetch_pool(std::function<AnswerText()> task, AnswerFn answer) {
  pools_.run_on_fetch_pool(std::move(task), std::move(answer));
}

namespace {

std::string served_address(const std::string& token) {
  return std::string(kOriginPrefix) + std::string(ServedTexts::kPathPrefix) + token;
}

// The token in a served text's address; empty for any other address.
std::string_view served_token(std::string_view address) {
  const std::string prefix = std::string(kOriginPrefix) + std::string(ServedTexts::kPathPrefix);
  return address.substr(0, prefix.size()) == prefix ? address.substr(prefix.size()) : std::string_view();
}

}  // namespace

Result<std::string> Shell::serve_once(std::string text, const std::string& reader, const std::string& writer) {
  auto token = served_.put(std::move(text), reader, writer);
  if (!token) return fail(token.error());
  post([this] { arm_expiry(); });
  return served_address(*token);
}

std::uint64_t Shell::begin_text_turn(const std::string& reader, const std::string& slot) {
  return served_.begin_turn(reader, slot);
}

Result<std::optional<std::string>> Shell::serve_in_turn(std::string text, const std::string& reader,
                                                         const std::string& slot, std::uint64_t turn) {
  auto token = served_.put_in_turn(std::move(text), reader, slot, turn);
  if (!token) return fail(token.error());
  if (!*token) return std::optional<std::string>();
  post([this] { arm_expiry(); });
  return std::optional<std::string>(served_address(**token));
}

Result<ServedTexts::Piece> Shell::take_served_piece(const std::string& address, const std::string& reader,
                                                    std::size_t max_bytes) {
  auto piece = served_.take_piece(served_token(address), reader, max_bytes);
  if (!piece) return fail("文本已不可用。");
  return std::move(*piece);
}

Result<Done> Shell::append_served_text(const std::string& address, const std::string& writer, std::string_view more) {
  if (!served_.append(served_token(address), writer, more)) return fail("文本已不可用。");
  return Done{};
}

void Shell::arm_expiry() {
  // A text never fetched is freed soon after its time is up, even when nothing else happens.
  if (expiry_timer_ != 0 || loop_ended_.load()) return;
  const auto after = std::chrono::duration_cast<std::chrono::seconds>(served_.lifetime()).count() + 1;
  expiry_timer_ = g_timeout_add_seconds(
      static_cast<guint>(after),
      [](gpointer self) -> gboolean {
        auto* shell = static_cast<Shell*>(self);
        shell->expiry_timer_ = 0;
        if (shell->served_.drop_expired() > 0) shell->arm_expiry();
        return G_SOURCE_REMOVE;
      },
      this);
}

bool Shell::on_close_requested(Window& window) {
  if (!is_listed(window)) return true;
  on_window_event(window, "close-requested", nullptr);
  return close_handler_ ? close_handler_(window) : false;
}

void Shell::on_files_dropped(Window& window, const std::vector<std::string>& paths) {
  if (drop_handler_) drop_handler_(window, paths);
}

void Shell::on_destroyed(const std::string& label) {
  if (spare_ != nullptr && label == spare_->label()) {
    // Gone under us (never by our own hand: the destructor disconnects first).
    delete_when_idle(spare_.release());
    return;
  }
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // What was kept for the window will never be taken.
  served_.drop_window(label);
  // Dropped after the GTK destroy signal is done with it.
  Window* gone = it->second.release();
  windows_.erase(it);
  delete_when_idle(gone);
  emit(std::nullopt, "window:" + label + ":destroyed", nullptr);
}

void Shell::on_window_event(Window& window, const std::string& name, const Json& payload) {
  if (!is_listed(window)) return;
  const std::string event = "window:" + window.label() + ":" + name;
  window.dispatch_event(event, payload);
  // The reader follows its tool windows (closing, moving) too.
  if (window.label() != "main") {
    if (Window* main = this->window("main")) main->dispatch_event(event, payload);
  }
}

}  // namespace sornel::shell
