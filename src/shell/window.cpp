#include "shell/window.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "shell/bridge.h"
#include "shell/display_kind.h"
#include "shell/page_origin.h"
#include "shell/pages.h"
#include "shell/shell.h"

namespace sornel::shell {

namespace {

// A focus request without a user event: the server's current time, which an
// X11 window manager accepts where it refuses "no time" (0).
constexpr const char* kWindowKey = "sornel-window";

// A drag of files from another program (a file manager), not one of the
// page's own text drags.
bool is_file_drag(GtkWidget* view, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  GdkAtom uris = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uris) return true;
  }
  (void)view;
  return false;
}

guint32 time_or_now(GtkWidget* widget, guint32 time) {
  if (time != 0) return time;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
#endif
  return GDK_CURRENT_TIME;
}

}  // namespace

Window::Window(Shell& shell, WindowOptions options, WebKitWebContext* context, WebKitSettings* settings,
               WebKitWebView* related, bool spare, guint32 user_time)
    : shell_(shell), options_(std::move(options)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref(window_);
  if (options_.transparent) {
    // The page paints its own background; without a compositor this is black.
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  // One content manager per window, so a message tells which window sent it.
  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "sornel", nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::sornel", G_CALLBACK(on_script_message), this);
  bridge_token_ = new_bridge_token();
  install_start_script(spare);

  // Later windows share the first window's web process.
  if (related != nullptr) {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                         content_, "settings", settings, nullptr));
  } else {
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content_, "settings", settings, nullptr));
  }
  // Ours as long as the window is: its handlers are disconnected after GTK has destroyed it.
  g_object_ref(view_);
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  if (options_.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  apply_frame();

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(window_, "enter-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(on_crossing), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(on_unmap), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  // Files dragged in from outside are the shell's to open; the engine would
  // only hand the page nameless file objects.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);

  const std::string uri = std::string(kOriginPrefix) + options_.page;
  webkit_web_view_load_uri(view_, uri.c_str());
  show_as_asked(user_time);
}

void Window::show_as_asked(guint32 user_time) {
  if (!options_.visible) return;
  // Mapped with the time of the key or click that asked for it, the window
  // manager hands it the focus instead of keeping it where the user was.
  if (options_.focus && user_time != 0) {
    // Some window managers never focus a new window that stays off the
    // taskbar (as tool windows do); asked again once it is on screen, with
    // the same time, they do.
    focus_when_mapped_ = user_time;
    gtk_window_present_with_time(window_, user_time);
  } else {
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

Window::~Window() {
  g_object_set_data(G_OBJECT(view_), kWindowKey, nullptr);
  if (last_press_ != nullptr) gdk_event_free(last_press_);
  if (resize_tick_ != 0 && !destroyed_) gtk_widget_remove_tick_callback(GTK_WIDGET(window_), resize_tick_);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(window_);
}

void Window::install_start_script(bool spare) {
  webkit_user_content_manager_remove_all_scripts(content_);
  const std::string start_script = page_start_script(options_.label, bridge_token_, spare);
  WebKitUserScript* script =
      webkit_user_script_new(start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
}

// Everything of the options but the page and the transparency (fixed once the view exists).
void Window::apply_frame() {
  gtk_window_set_title(window_, options_.title.c_str());
  gtk_window_set_decorated(window_, options_.decorations);
  gtk_window_set_skip_taskbar_hint(window_, options_.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, options_.skip_taskbar);
  gtk_window_set_keep_above(window_, options_.always_on_top);
  always_on_top_ = options_.always_on_top;
  gtk_window_set_focus_on_map(window_, options_.focus);
  fixed_width_ = options_.width;
  fixed_height_ = options_.height;
  apply_size_limits();
  gtk_window_set_default_size(window_, options_.width, options_.height);
  if (options_.x && options_.y) {
    gtk_window_move(window_, *options_.x, *options_.y);
  } else if (options_.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
}

void Window::adopt(WindowOptions options, guint32 user_time) {
  options.transparent = options_.transparent;
  options_ = std::move(options);
  // A reload after a crash starts the page under its new label.
  install_start_script(false);
  apply_frame();
  const auto replace = nlohmann::ordered_json::error_handler_t::replace;
  run_script("globalThis.__sornelAdopt?.(" + nlohmann::ordered_json(options_.label).dump(-1, ' ', false, replace) +
             "," + nlohmann::ordered_json(options_.page).dump(-1, ' ', false, replace) + ");");
  show_as_asked(user_time);
}

void Window::apply_size_limits() {
  GdkGeometry hints{};
  if (options_.resizable || compositor_resizing_) {
    hints.min_width = options_.min_width;
    hints.min_height = options_.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    return;
  }
  // Not resizable by the user, yet set_size must both grow and shrink it: a
  // fixed size (minimum = maximum) that set_size moves. GTK's own
  // non-resizable mode never shrinks below the page's last size.
  hints.min_width = hints.max_width = fixed_width_;
  hints.min_height = hints.max_height = fixed_height_;
  gtk_window_set_geometry_hints(window_, nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

bool Window::visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)) && !concealed_; }

bool Window::position_known() const { return display_kind() != DisplayKind::Wayland; }

// NOTE: Wayland has no request to stay above. Layer surfaces (gtk-layer-shell)
// were tried: on sway 1.7 they showed nothing at all, so the reader does not
// offer keep-above there.
bool Window::can_keep_above() const { return display_kind() != DisplayKind::Wayland; }

// NOTE: a Wayland compositor always composites; GDK answers for X11 alone
// (a compositing manager holds the screen's _NET_WM_CM_Sn selection).
bool Window::composited() const {
  if (display_kind() == DisplayKind::Wayland) return true;
  return gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_)));
}

bool Window::focused() const { return gtk_window_is_active(window_); }

bool Window::decorated() const { return gtk_window_get_decorated(window_); }

std::string Window::title() const {
  const char* title = gtk_window_get_title(window_);
  return title != nullptr ? title : "";
}

int Window::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

Rect Window::outer() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  // Just shown again: until the server confirms a place, the frame reads
  // where the window is not (0,0 for a moment on X11).
  if (placing_ && restore_at_) return *restore_at_;
  if (gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    GdkRectangle r{};
    gdk_window_get_frame_extents(gdk, &r);
    return {r.x, r.y, r.width, r.height};
  }
  // Not on screen: where it was (or will be) placed.
  Rect r;
  gtk_window_get_position(window_, &r.x, &r.y);
  gtk_window_get_size(window_, &r.width, &r.height);
  return r;
}

Rect Window::inner() const {
  Rect r;
  gtk_window_get_size(window_, &r.width, &r.height);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    gdk_window_get_origin(gdk, &r.x, &r.y);
  } else {
    gtk_window_get_position(window_, &r.x, &r.y);
  }
  return r;
}

void Window::show() {
  if (concealed_) {
    reveal();
    return;
  }
  if (visible()) return;
  // Window managers may place a re-mapped window anew: put it back where it was.
  if (restore_at_) gtk_window_move(window_, restore_at_->x, restore_at_->y);
  placing_ = restore_at_.has_value();
  gtk_widget_show(GTK_WIDGET(window_));
}

void Window::hide() {
  if (concealed_) reveal();
  if (!visible()) return;
  restore_at_ = outer();
  gtk_widget_hide(GTK_WIDGET(window_));
}

void Window::conceal() {
  if (!visible()) return;
  concealed_ = true;
  // The page goes; the window itself paints nothing of its own.
  gtk_widget_set_child_visible(GTK_WIDGET(view_), FALSE);
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void Window::reveal() {
  concealed_ = false;
  gtk_widget_set_child_visible(GTK_WIDGET(view_), TRUE);
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void Window::minimize() { gtk_window_iconify(window_); }

void Window::unminimize() { gtk_window_deiconify(window_); }

void Window::focus(guint32 time) {
  if (!visible()) show();
  gtk_window_present_with_time(window_, time_or_now(GTK_WIDGET(window_), time));
}

Window* Window::of_view(GtkWidget* view) {
  return view != nullptr ? static_cast<Window*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
}

void Window::note_input_time(guint32 time) {
  if (time != GDK_CURRENT_TIME) last_input_time_ = time;
}

void Window::center() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const Rect r = outer();
  set_position(area.x + (area.width - r.width) / 2, area.y + (area.height - r.height) / 2);
}

void Window::set_position(int x, int y) {
  if (!position_known()) return;
  gtk_window_move(window_, x, y);
  if (restore_at_) restore_at_ = Rect{x, y, restore_at_->width, restore_at_->height};
}

void Window::set_size(int width, int height) {
  width = std::max(width, options_.min_width);
  height = std::max(height, options_.min_height);
  if (!options_.resizable) {
    fixed_width_ = width;
    fixed_height_ = height;
    apply_size_limits();
  }
  gtk_window_resize(window_, width, height);
}

void Window::set_always_on_top(bool value) {
  if (!can_keep_above()) return;
  gtk_window_set_keep_above(window_, value);
  always_on_top_ = value;
}

void Window::set_title(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

Result<bool> Window::start_dragging() {
  if (!visible()) return fail("窗口未显示，不能拖动。");
  GdkEvent* press = last_press_;
  if (press != nullptr && press->type == GDK_BUTTON_PRESS) {
    gtk_window_begin_move_drag(window_, static_cast<int>(press->button.button), static_cast<int>(press->button.x_root),
                               static_cast<int>(press->button.y_root), press->button.time);
    release_press_to_page();
    return true;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
  int x = 0;
  int y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
  return true;
}

Result<bool> Window::start_resize_dragging(const std::string& edge) {
  static const std::pair<const char*, GdkWindowEdge> kEdges[] = {
      {"North", GDK_WINDOW_EDGE_NORTH},         {"South", GDK_WINDOW_EDGE_SOUTH},
      {"East", GDK_WINDOW_EDGE_EAST},           {"West", GDK_WINDOW_EDGE_WEST},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST}, {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST}, {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
  };
  const auto* found = std::find_if(std::begin(kEdges), std::end(kEdges), [&](const auto& e) { return edge == e.first; });
  if (found == std::end(kEdges)) return fail("未知的窗口边：" + edge + "。");
  if (!visible()) return fail("窗口未显示，不能调整大小。");
  GdkEvent* press = last_press_;
  if (press == nullptr || press->type != GDK_BUTTON_PRESS) return fail("没有正在进行的鼠标按下，不能调整大小。");
  if (!options_.resizable) {
    // A window of fixed size limits cannot be resized by anyone: loosen them
    // until the compositor has done.
    compositor_resizing_ = true;
    apply_size_limits();
    // Wayland sends the new limits with the surface's next commit, and the
    // compositor holds the resize to the limits it has: ask once they are drawn.
    if (display_kind() == DisplayKind::Wayland) {
      resize_edge_ = found->second;
      resize_tick_frames_ = 0;
      if (resize_tick_ == 0) resize_tick_ = gtk_widget_add_tick_callback(GTK_WIDGET(window_), on_resize_tick, this, nullptr);
      gtk_widget_queue_draw(GTK_WIDGET(window_));
      return true;
    }
  }
  begin_resize_drag(found->second);
  return true;
}

void Window::begin_resize_drag(GdkWindowEdge edge) {
  GdkEvent* press = last_press_;
  if (press == nullptr || press->type != GDK_BUTTON_PRESS) return;
  gtk_window_begin_resize_drag(window_, edge, static_cast<int>(press->button.button),
                               static_cast<int>(press->button.x_root), static_cast<int>(press->button.y_root),
                               press->button.time);
  release_press_to_page();
}

gboolean Window::on_resize_tick(GtkWidget*, GdkFrameClock*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  // The first tick comes before the frame that commits the limits.
  if (++window->resize_tick_frames_ < 2) return G_SOURCE_CONTINUE;
  window->resize_tick_ = 0;
  // A press since then has ended this resize (and tightened the limits again).
  if (window->compositor_resizing_ && !window->press_released_) window->begin_resize_drag(window->resize_edge_);
  return G_SOURCE_REMOVE;
}

void Window::end_compositor_resize() {
  if (!compositor_resizing_) return;
  compositor_resizing_ = false;
  gtk_window_get_size(window_, &fixed_width_, &fixed_height_);
  apply_size_limits();
}

void Window::request_close() {
  if (!shell_.on_close_requested(*this)) destroy();
}

void Window::destroy() {
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void Window::run_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void Window::dispatch_event(const std::string& event, const nlohmann::ordered_json& payload) {
  const auto replace = nlohmann::ordered_json::error_handler_t::replace;
  run_script("globalThis.__sornelDispatch?.(" + nlohmann::ordered_json(event).dump(-1, ' ', false, replace) + "," +
             payload.dump(-1, ' ', false, replace) + ");");
}

gboolean Window::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  return window->shell_.on_close_requested(*window) ? TRUE : FALSE;
}

void Window::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->destroyed_ = true;
  // Last use of `window`: the shell drops it here.
  window->shell_.on_destroyed(window->label());
}

gboolean Window::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->placing_ = false;
  const Rect r = window->outer();
  const int s = window->scale();
  const Rect before = window->last_geometry_;
  window->last_geometry_ = r;
  if (window->position_known() && (r.x != before.x || r.y != before.y)) {
    window->shell_.on_window_event(*window, "moved", {{"x", r.x * s}, {"y", r.y * s}});
  }
  if (r.width != before.width || r.height != before.height) {
    window->shell_.on_window_event(*window, "resized", {{"width", r.width * s}, {"height", r.height * s}});
  }
  return FALSE;
}

gboolean Window::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  if ((event->changed_mask & GDK_WINDOW_STATE_ABOVE) != 0) {
    window->always_on_top_ = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
  }
  return FALSE;
}

void Window::release_press_to_page() {
  if (last_press_ == nullptr || last_press_->type != GDK_BUTTON_PRESS || press_released_) return;
  press_released_ = true;
  GdkEvent* release = gdk_event_copy(last_press_);
  release->type = GDK_BUTTON_RELEASE;
  release->button.send_event = TRUE;
  // A release reports the button as held until now, as a real one does.
  const guint button = release->button.button;
  if (button >= 1 && button <= 5) {
    release->button.state = static_cast<GdkModifierType>(release->button.state | (GDK_BUTTON1_MASK << (button - 1)));
  }
  gboolean handled = FALSE;
  g_signal_emit_by_name(view_, "button-release-event", &release->button, &handled);
  (void)handled;
  gdk_event_free(release);
}

gboolean Window::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  window->end_compositor_resize();
  if (window->last_press_ != nullptr) gdk_event_free(window->last_press_);
  window->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  window->press_released_ = false;
  window->note_input_time(event->time);
  return FALSE;
}

gboolean Window::on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(view, context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean Window::on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!is_file_drag(view, context)) return FALSE;
  gtk_drag_get_data(view, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void Window::on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                   guint, guint time, gpointer self) {
  if (!is_file_drag(view, context)) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  auto* window = static_cast<Window*>(self);
  if (!paths.empty()) window->shell_.on_files_dropped(*window, paths);
}

void Window::on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer) {
  if (is_file_drag(view, context)) g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean Window::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (window->focus_when_mapped_ != 0) {
    const guint32 time = window->focus_when_mapped_;
    window->focus_when_mapped_ = 0;
    gtk_window_present_with_time(window->window_, time);
  }
  return FALSE;
}

gboolean Window::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  static_cast<Window*>(self)->note_input_time(event->time);
  return FALSE;
}

namespace {

autohide::Crossing to_crossing(const GdkEventCrossing& event) {
  using autohide::CrossingDetail;
  using autohide::CrossingMode;
  autohide::Crossing c;
  c.type = event.type == GDK_ENTER_NOTIFY ? autohide::CrossingType::Enter : autohide::CrossingType::Leave;
  switch (event.mode) {
    case GDK_CROSSING_NORMAL: c.mode = CrossingMode::Normal; break;
    case GDK_CROSSING_GRAB: c.mode = CrossingMode::Grab; break;
    case GDK_CROSSING_UNGRAB: c.mode = CrossingMode::Ungrab; break;
    case GDK_CROSSING_GTK_GRAB: c.mode = CrossingMode::ToolkitGrab; break;
    case GDK_CROSSING_GTK_UNGRAB: c.mode = CrossingMode::ToolkitUngrab; break;
    case GDK_CROSSING_STATE_CHANGED: c.mode = CrossingMode::StateChanged; break;
    case GDK_CROSSING_TOUCH_BEGIN: c.mode = CrossingMode::TouchBegin; break;
    case GDK_CROSSING_TOUCH_END: c.mode = CrossingMode::TouchEnd; break;
    case GDK_CROSSING_DEVICE_SWITCH: c.mode = CrossingMode::DeviceSwitch; break;
  }
  switch (event.detail) {
    case GDK_NOTIFY_ANCESTOR: c.detail = CrossingDetail::Ancestor; break;
    case GDK_NOTIFY_VIRTUAL: c.detail = CrossingDetail::Virtual; break;
    case GDK_NOTIFY_INFERIOR: c.detail = CrossingDetail::Inferior; break;
    case GDK_NOTIFY_NONLINEAR: c.detail = CrossingDetail::Nonlinear; break;
    case GDK_NOTIFY_NONLINEAR_VIRTUAL: c.detail = CrossingDetail::NonlinearVirtual; break;
    case GDK_NOTIFY_UNKNOWN: c.detail = CrossingDetail::Unknown; break;
  }
  return c;
}

}  // namespace

gboolean Window::on_crossing(GtkWidget* widget, GdkEventCrossing* event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (event->window != gtk_widget_get_window(widget)) return FALSE;
  window->crossings_ = autohide::after_crossing(window->crossings_, to_crossing(*event));
  // The compositor gives the pointer back when its resize is over.
  if (event->type == GDK_ENTER_NOTIFY) window->end_compositor_resize();
  return FALSE;
}

void Window::on_realize(GtkWidget* widget, gpointer self) {
#ifdef GDK_WINDOWING_WAYLAND
  auto* window = static_cast<Window*>(self);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Else a compositor that draws title bars adds one to a frameless window.
  if (!window->options_.decorations && GDK_IS_WAYLAND_WINDOW(gdk)) gdk_wayland_window_announce_csd(gdk);
#else
  (void)widget;
  (void)self;
#endif
}

void Window::on_unmap(GtkWidget*, gpointer self) {
  // Crossings of a window that is not on screen tell nothing; a new enter comes after mapping.
  static_cast<Window*>(self)->crossings_.reset();
}

gboolean Window::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !is_own_page(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* Window::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean Window::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // The pages draw their own menu; the engine's (reload, inspect) never shows.
  return TRUE;
}

gboolean Window::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  auto* window = static_cast<Window*>(self);
  handle_bridge_message(window->shell_, *window, value, reply);
  // FALSE would resolve the page's promise with undefined before we answer.
  return TRUE;
}

void Window::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<Window*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->loaded_ = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  window->loaded_ = true;
  window->shell_.on_page_loaded(*window);
}

void Window::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // A crashed page would leave an empty window: load it again.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
}

}  // namespace sornel::shell
