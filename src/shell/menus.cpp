/*
 * Shows native GTK popup menus described as JSON and answers the caller with the chosen item's id.
 * popup normalizes and logs the items, then either answers from a path a test queued earlier or
 * builds a GtkMenu whose leaf items carry their ids, tracking at most one OpenMenu in open_. An
 * activation records the choice, the deactivation schedules finish on idle, and finish forgets the
 * menu, destroys it and calls the answer with the id or null. Menus::answer lets a test choose by
 * a path of labels in the open menu, or queue that path for the next one.
 */
#include "shell/menus.h"

#include <gtk/gtk.h>

#include "shell/window.h"

namespace sornel::shell {

using Json = nlohmann::ordered_json;

// Rebuilds the list in a fixed shape: a separator becomes {separator: true}, and every entry gets
// an explicit enabled flag, true when absent or null. An entry with non-null items becomes a
// submenu, normalized recursively, and loses any id or checked it had. The first malformed item at
// any depth fails the whole list.
Result<Json> normalize_menu_items(const Json& items) {
  if (!items.is_array()) return fail("菜单项应为列表。");
  Json out = Json::array();
  for (const auto& item : items) {
    if (!item.is_object()) return fail("菜单项应为对象。");
    // A separator field other than true makes no separator: the item must then be a labelled
    // entry.
    if (item.contains("separator") && item["separator"] == true) {
      out.push_back({{"separator", true}});
      continue;
    }
    if (!item.contains("label") || !item["label"].is_string()) return fail("菜单项缺少文字 label。");
    Json entry{{"label", item["label"]}};
    bool enabled = true;
    if (item.contains("enabled") && !item["enabled"].is_null()) {
      if (!item["enabled"].is_boolean()) return fail("菜单项的 enabled 应为布尔值。");
      enabled = item["enabled"].get<bool>();
    }
    if (item.contains("items") && !item["items"].is_null()) {
      auto children = normalize_menu_items(item["items"]);
      if (!children) return children;
      entry["enabled"] = enabled;
      entry["items"] = std::move(*children);
    } else {
      // A leaf needs an id that is a string or a number; it is passed back to the caller
      // unchanged.
      if (!item.contains("id") || !(item["id"].is_string() || item["id"].is_number())) {
        return fail("菜单项“" + item["label"].get<std::string>() + "”缺少 id。");
      }
      entry["id"] = item["id"];
      entry["enabled"] = enabled;
      if (item.contains("checked") && !item["checked"].is_null()) {
        if (!item["checked"].is_boolean()) return fail("菜单项的 checked 应为布尔值。");
        entry["checked"] = item["checked"];
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Walks down one level per label, taking the first item with that label at each level. A disabled
// item, a leaf before the path ends, or a submenu at its end yields null. Example: ["View",
// "Zoom"] finds the submenu View, then its leaf Zoom, and answers Zoom's id.
Json find_menu_item(const Json& normalized, const Json& path) {
  if (!path.is_array() || path.empty()) return nullptr;
  const Json* level = &normalized;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const Json* found = nullptr;
    for (const auto& item : *level) {
      if (item.contains("label") && item["label"] == path[i]) {
        found = &item;
        break;
      }
    }
    // Separators have no label, so every item found here has the enabled flag that normalization
    // added.
    if (found == nullptr || !(*found)["enabled"].get<bool>()) return nullptr;
    const bool last = i + 1 == path.size();
    if (found->contains("items")) {
      if (last) return nullptr;
      level = &(*found)["items"];
    } else {
      return last ? (*found)["id"] : Json(nullptr);
    }
  }
  return nullptr;
}

// The state of one shown menu, on the heap from popup until finish deletes it; every signal
// handler of the menu and its submenus gets this pointer. `finishing` keeps finish from being
// scheduled twice.
struct Menus::OpenMenu {
  Menus* owner = nullptr;
  GtkWidget* menu = nullptr;
  Json items;
  Json chosen;  // null until an item is activated
  Answer answer;
  bool finishing = false;
};

namespace {

void on_activate(GtkMenuItem* item, gpointer data) {
  auto* open = static_cast<Menus::OpenMenu*>(data);
  // Only leaf items carry an id; build_menu attaches it.
  const auto* id = static_cast<const Json*>(g_object_get_data(G_OBJECT(item), "sornel-id"));
  if (id != nullptr) open->chosen = *id;
  // What the choice opens may take the focus with the time of this click.
  if (Window* window = Window::of_view(gtk_menu_get_attach_widget(GTK_MENU(open->menu)))) {
    window->note_input_time(gtk_get_current_event_time());
  }
}

// Runs on idle after deactivation. The answer and the choice are moved out before `open` is
// deleted, and the answer is called last, so it may pop up another menu without touching freed
// state. The unref drops the reference taken by g_object_ref_sink in popup.
gboolean finish(gpointer data) {
  auto* open = static_cast<Menus::OpenMenu*>(data);
  Menus::Answer answer = std::move(open->answer);
  Json chosen = open->chosen;
  open->owner->closed(open);
  gtk_widget_destroy(open->menu);
  g_object_unref(open->menu);
  delete open;
  answer(chosen);
  return G_SOURCE_REMOVE;
}

void on_deactivate(GtkMenuShell*, gpointer data) {
  auto* open = static_cast<Menus::OpenMenu*>(data);
  // Deactivation can come twice, from GTK and from the direct call in popup; only the first
  // schedules finish.
  if (open->finishing) return;
  open->finishing = true;
  // The chosen item's activate comes after deactivate: answer once both ran.
  g_idle_add(finish, open);
}

// Builds a GtkMenu from normalized items, recursing into submenus. Each leaf holds a heap copy of
// its id, deleted along with the widget, and reports activation to the one shared OpenMenu.
GtkWidget* build_menu(const Json& items, Menus::OpenMenu* open) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.contains("separator")) {
      widget = gtk_separator_menu_item_new();
    } else {
      const std::string label = item["label"].get<std::string>();
      if (item.contains("checked")) {
        widget = gtk_check_menu_item_new_with_label(label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item["checked"].get<bool>());
      } else {
        widget = gtk_menu_item_new_with_label(label.c_str());
      }
      gtk_widget_set_sensitive(widget, item["enabled"].get<bool>());
      if (item.contains("items")) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(item["items"], open));
      } else {
        g_object_set_data_full(G_OBJECT(widget), "sornel-id", new Json(item["id"]),
                               [](gpointer p) { delete static_cast<Json*>(p); });
        g_signal_connect(widget, "activate", G_CALLBACK(on_activate), open);
      }
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  return menu;
}

// A popup needs the event that triggered it; keyboard-opened menus have
// none, so make a press at the pointer.
GdkEvent* trigger_event(Window& window) {
  // A copy of the window's last press is preferred; popup frees whatever event comes back.
  if (window.last_press() != nullptr) return gdk_event_copy(window.last_press());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.view()));
  if (gdk == nullptr) return nullptr;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // The event holds its own reference to the GdkWindow, dropped when the event is freed.
  event->button.window = GDK_WINDOW(g_object_ref(gdk));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  // A button 3 press is made, with the position taken below from where the pointer now is over the
  // view's window.
  event->button.button = 3;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk)));
  gdk_event_set_device(event, pointer);
  double x = 0;
  double y = 0;
  gdk_window_get_device_position_double(gdk, pointer, &x, &y, nullptr);
  event->button.x = x;
  event->button.y = y;
  return event;
}

}  // namespace

void Menus::closed(OpenMenu* menu) {
  if (open_ == menu) open_ = nullptr;
}

void Menus::popup(Window& window, const Json& items, Answer answer) {
  auto normalized = normalize_menu_items(items);
  // Malformed items are answered at once, synchronously, and are not logged.
  if (!normalized) return answer(fail(normalized.error()));
  log_.push_back(*normalized);

  // A path queued by answer() before this menu came decides it without showing anything; the
  // answer still arrives on idle, as a real menu's does.
  if (!queued_.empty()) {
    const Json chosen = find_menu_item(*normalized, queued_.front());
    queued_.pop_front();
    g_idle_add(
        [](gpointer data) {
          auto* pending = static_cast<std::pair<Answer, Json>*>(data);
          pending->first(pending->second);
          delete pending;
          return G_SOURCE_REMOVE;
        },
        new std::pair<Answer, Json>(std::move(answer), chosen));
    return;
  }

  // Only one menu at a time: a new one dismisses the old.
  if (open_ != nullptr) gtk_menu_shell_deactivate(GTK_MENU_SHELL(open_->menu));

  // The remaining fields take their defaults, so `finishing` starts false.
  auto* open = new OpenMenu{this, nullptr, *normalized, nullptr, std::move(answer)};
  open->menu = build_menu(*normalized, open);
  // Sinks and owns the floating menu so it survives deactivation until finish destroys and unrefs
  // it.
  g_object_ref_sink(open->menu);
  g_signal_connect(open->menu, "deactivate", G_CALLBACK(on_deactivate), open);
  // Attaching to the view is what lets on_activate find the Window.
  gtk_menu_attach_to_widget(GTK_MENU(open->menu), GTK_WIDGET(window.view()), nullptr);
  open_ = open;
  GdkEvent* event = trigger_event(window);
  gtk_menu_popup_at_pointer(GTK_MENU(open->menu), event);
  if (event != nullptr) gdk_event_free(event);
  // Without a pointer grab the menu never shows and never deactivates.
  if (!gtk_widget_get_visible(open->menu)) on_deactivate(nullptr, open);
}

// With a menu open the path decides it: a path that names nothing, null included, leaves chosen
// null, so the menu is dismissed. With none open the path waits in the queue, and popups use
// queued paths in order.
void Menus::answer(const Json& path) {
  if (open_ != nullptr) {
    open_->chosen = find_menu_item(open_->items, path);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(open_->menu));
    return;
  }
  queued_.push_back(path);
}

}  // namespace sornel::shell
