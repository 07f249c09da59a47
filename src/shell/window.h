#pragma once
// One top-level window showing one page of the program. Queries and requests
// run on the main thread; positions are logical pixels unless named physical.
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "autohide/crossing.h"
#include "common/result.h"
#include "shell/window_options.h"

namespace sornel::shell {

class Shell;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class Window {
 public:
  // A `spare` window is prepared for a later request: hidden, its page
  // loaded, and its label its own until adopt(). `user_time`: the user event
  // that asked for the window (see focus).
  Window(Shell& shell, WindowOptions options, WebKitWebContext* context, WebKitSettings* settings,
         WebKitWebView* related, bool spare = false, guint32 user_time = 0);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return options_.label; }
  // What a bridge message from this window's top frame carries.
  const std::string& bridge_token() const { return bridge_token_; }
  GtkWindow* gtk() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Queries.
  bool visible() const;
  bool minimized() const { return minimized_; }
  bool focused() const;
  bool always_on_top() const { return always_on_top_; }
  bool decorated() const;
  bool resizable() const { return options_.resizable; }
  std::string title() const;
  int scale() const;
  Rect outer() const;  // the frame, logical pixels
  Rect inner() const;  // the page area, logical pixels
  // False where the display server neither tells nor takes a window's place
  // (native Wayland): the x and y of outer() and inner() mean nothing there.
  bool position_known() const;
  // Whether set_always_on_top can be carried out here.
  bool can_keep_above() const;
  // Whether what the window leaves clear shows the desktop behind it.
  bool composited() const;
  // What the window's own enter and leave events said about the pointer.
  autohide::CrossingState pointer_crossings() const { return crossings_; }

  // Requests.
  void show();
  void hide();
  // Hidden to the eye but still mapped: it keeps its place and still hears
  // the pointer enter, where no global pointer position tells of a return.
  // visible() is false until show().
  void conceal();
  void minimize();
  void unminimize();
  // Raises the window and gives it the keyboard focus. `time` is the user
  // event that asked for it; 0 takes the X server's current time, since
  // window managers refuse focus to a request without one.
  void focus(guint32 time = 0);
  void center();
  void set_position(int x, int y);
  void set_size(int width, int height);
  void set_always_on_top(bool value);
  void set_title(const std::string& title);
  Result<bool> start_dragging();
  // A resize by the compositor from the press in progress; `edge` is one of
  // North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest.
  Result<bool> start_resize_dragging(const std::string& edge);
  // As if the user closed it: the shell's close handler may cancel.
  void request_close();
  // Gone for good, without asking.
  void destroy();

  // Runs a script in the page and forgets it.
  void run_script(const std::string& script);
  // Delivers an event to the page's listeners.
  void dispatch_event(const std::string& event, const nlohmann::ordered_json& payload);

  // Whether the page has finished loading (a spare is usable only then).
  bool loaded() const { return loaded_; }
  // A spare becomes the window `options` asks for: its label, frame, size and
  // place, then its page learns its label and address and it shows.
  void adopt(WindowOptions options, guint32 user_time = 0);

  // The last mouse press in the view: popup menus and move drags need one.
  GdkEvent* last_press() const { return last_press_; }

  // The time of the last key or button press in this window (or of a choice
  // in its menu): windows it opens are presented with it, so the window
  // manager lets them take the focus. 0 when there was none.
  guint32 last_input_time() const { return last_input_time_; }
  void note_input_time(guint32 time);
  // The window whose page a view shows, or null.
  static Window* of_view(GtkWidget* view);

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_resize_tick(GtkWidget*, GdkFrameClock*, gpointer self);
  void begin_resize_drag(GdkWindowEdge edge);
  static gboolean on_crossing(GtkWidget*, GdkEventCrossing*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_unmap(GtkWidget*, gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                                    gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  void apply_size_limits();
  void reveal();
  void end_compositor_resize();
  void apply_frame();
  void install_start_script(bool spare);
  // After the window manager took over a press for a move or resize, the page
  // never sees its release and would take the next press for a second button:
  // give it the release now.
  void release_press_to_page();
  // Shows a window made (or adopted) visible, with the focus when it asks.
  void show_as_asked(guint32 user_time);

  Shell& shell_;
  WindowOptions options_;
  std::string bridge_token_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GdkEvent* last_press_ = nullptr;
  guint32 last_input_time_ = 0;
  bool press_released_ = false;  // the page was given the last press's release
  guint32 focus_when_mapped_ = 0;  // the user time a new window asks for the focus with
  int fixed_width_ = 0;  // the size of a window the user cannot resize
  int fixed_height_ = 0;
  bool minimized_ = false;
  bool always_on_top_ = false;
  bool destroyed_ = false;
  bool closing_ = false;
  bool concealed_ = false;
  bool compositor_resizing_ = false;  // size limits loosened for the compositor's resize
  guint resize_tick_ = 0;             // a resize request waiting for the loosened limits to be drawn
  int resize_tick_frames_ = 0;
  GdkWindowEdge resize_edge_ = GDK_WINDOW_EDGE_SOUTH_EAST;
  autohide::CrossingState crossings_;
  bool loaded_ = false;
  Rect last_geometry_{-1, -1, -1, -1};  // as last notified to the pages
  std::optional<Rect> restore_at_;     // where a hidden window shows again
  bool placing_ = false;              // shown again, no configure since
};

}  // namespace sornel::shell
