// The tray on a real session bus: with a StatusNotifierWatcher and a host the
// icon goes out as a StatusNotifierItem, left click is Activate, and the menu
// is served over com.canonical.dbusmenu; without a host it is a GtkStatusIcon.
#include "shell/tray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "instance/app_icon.h"
#include "instance/reader_tray.h"

namespace sornel::shell {
namespace {

// Introspection for the fake watcher: the method the tray calls to announce its item, and one
// boolean property.
constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  </interface>
</node>)xml";

// A watcher with a host, as a desktop panel would run it: its own connection
// and its own thread, since the tray asks it synchronously.
class FakeWatcher {
 public:
  // Blocks until run reports whether connecting, registering and taking the watcher name all
  // worked. The local promise stays valid because get() returns only after run has called
  // set_value.
  bool start() {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    return started.get();
  }

  // The quit is queued on the watcher's own context so it runs on the watcher thread; the joinable
  // check makes the destructor's call a no-op after an explicit stop.
  void stop() {
    if (!thread_.joinable()) return;
    g_main_context_invoke(context_, [](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }

  ~FakeWatcher() { stop(); }

  // A copy taken under the lock, since registrations arrive on the watcher thread.
  std::vector<std::string> items() {
    std::lock_guard guard(mutex_);
    return items_;
  }

 private:
  // Runs wholly on the watcher thread. The new context is pushed as thread default before
  // connecting, so the connection and its registered object dispatch through this thread's loop,
  // not the default context the test iterates.
  void run(std::promise<bool>& ready) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool ok = bus != nullptr;
    guint registration = 0;
    if (ok) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
      // The method handler records the service under the mutex and replies with no value; the
      // getter returns TRUE whatever property is asked, which covers
      // IsStatusNotifierHostRegistered.
      static const GDBusInterfaceVTable vtable = {
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer self) {
            const gchar* service = nullptr;
            // "&s" borrows from parameters; push_back copies it before the reply is sent.
            g_variant_get(parameters, "(&s)", &service);
            auto* watcher = static_cast<FakeWatcher*>(self);
            {
              std::lock_guard guard(watcher->mutex_);
              watcher->items_.push_back(service);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
            return g_variant_new_boolean(TRUE);
          },
          nullptr,
          {}};
      // interfaces[0] is the only interface kWatcherXml declares; a result of 0 means registration
      // failed.
      registration = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                       this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      // Owning the watcher name is what lets the tray's calls reach this object; only whether a
      // reply came back is checked, not the result code inside it.
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      ok = reply != nullptr && registration != 0;
      if (reply != nullptr) g_variant_unref(reply);
    }
    // Signalled before the loop starts, so start returns once the name is owned; on failure the
    // loop is skipped and cleanup follows at once.
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    // Cleanup reverses setup, popping the pushed context before the loop and context are freed.
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> items_;
};

// Calls the item on its own (separate) connection, as a host would, while
// the default main context keeps serving the item.
GVariant* call(const std::string& name, const char* path, const char* interface, const char* method,
               GVariant* parameters) {
  // The reply is awaited by iterating the default main context, not with a synchronous call,
  // because the tray's item is served on that context and a blocking call would keep it from
  // answering.
  GDBusConnection* host = g_dbus_connection_new_for_address_sync(
      g_getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  // On an error or the 5000 ms timeout the callback still sets done with a null reply, so the loop
  // ends before pending goes out of scope.
  struct Pending {
    GVariant* reply = nullptr;
    bool done = false;
  } pending;
  g_dbus_connection_call(
      host, name.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        p->done = true;
      },
      &pending);
  while (!pending.done) g_main_context_iteration(nullptr, TRUE);
  g_object_unref(host);
  return pending.reply;
}

// Unwraps the "(v)" reply of Properties.Get, returning the inner value for the caller to unref, or
// null when the call failed.
GVariant* property(const std::string& name, const char* property_name) {
  GVariant* reply = call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.kde.StatusNotifierItem", property_name));
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

TrayDefinition reader_definition() {
  TrayDefinition definition;
  definition.id = instance::kTrayId;
  definition.png = instance::app_icon_png();
  definition.tooltip = instance::kTrayTooltip;
  for (const auto& item : instance::reader_tray_menu()) definition.menu.push_back({item.id, item.text});
  return definition;
}

class TrayTest : public ::testing::Test {
 protected:
  // Skips rather than fails when there is no X display, GTK cannot start, or no session bus
  // address is set.
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr || !gtk_init_check(nullptr, nullptr)) {
      GTEST_SKIP() << "no display: the tray tests need X11 (run under scripts/with-display.sh)";
    }
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      GTEST_SKIP() << "no session bus: the tray tests need one (run under scripts/with-display.sh)";
    }
  }
};

// With no watcher owning its name, Tray::create falls back to the status-icon backend. choose
// returns false for an unknown id without reaching the handler, so chosen holds only "quit".
TEST_F(TrayTest, WithoutAHostItIsAStatusIcon) {
  int clicks = 0;
  std::vector<std::string> chosen;
  auto tray = Tray::create(reader_definition(), [&] { ++clicks; }, [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_STREQ((*tray)->backend(), "status-icon");
  (*tray)->left_click();
  EXPECT_EQ(clicks, 1);
  ASSERT_TRUE((*tray)->choose("quit"));
  EXPECT_FALSE((*tray)->choose("nothing"));
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
  const auto described = (*tray)->describe();
  EXPECT_EQ(described["id"], "reader-tray");
  EXPECT_EQ(described["tooltip"], "Sornel");
  EXPECT_EQ(described["menu"].size(), 4u);
}

// The watcher owns its name before the tray is created, so create finds a host and registers
// exactly one item.
TEST_F(TrayTest, WithAHostItIsAStatusNotifierItem) {
  FakeWatcher watcher;
  ASSERT_TRUE(watcher.start());
  int clicks = 0;
  std::vector<std::string> chosen;
  auto tray = Tray::create(reader_definition(), [&] { ++clicks; }, [&](const std::string& id) { chosen.push_back(id); });
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_STREQ((*tray)->backend(), "status-notifier");
  const auto items = watcher.items();
  ASSERT_EQ(items.size(), 1u);
  const std::string& item = items[0];
  // rfind at position 0 is a starts-with check.
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-", 0), 0u) << item;

  GVariant* id = property(item, "Id");
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(g_variant_get_string(id, nullptr), "reader-tray");
  g_variant_unref(id);

  GVariant* tooltip = property(item, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* title = nullptr;
  g_variant_get_child(tooltip, 2, "&s", &title);
  EXPECT_STREQ(title, "Sornel");
  g_variant_unref(tooltip);

  GVariant* pixmaps = property(item, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  bool has_512 = false;
  for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, i, "(ii@ay)", &width, &height, &bytes);
    // Four bytes per pixel: a 512 by 512 pixmap must hold 512 × 512 × 4 = 1,048,576 bytes.
    EXPECT_EQ(g_variant_n_children(bytes), static_cast<gsize>(width) * height * 4);
    if (width == 512 && height == 512) has_512 = true;
    g_variant_unref(bytes);
  }
  EXPECT_TRUE(has_512);
  g_variant_unref(pixmaps);

  // False tells a host to send Activate on a left click instead of opening the menu.
  GVariant* is_menu = property(item, "ItemIsMenu");
  ASSERT_NE(is_menu, nullptr);
  EXPECT_FALSE(g_variant_get_boolean(is_menu)) << "left click is not the menu";
  g_variant_unref(is_menu);

  // A right click (ContextMenu) has no action of its own; Activate is the left click.
  GVariant* reply = call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
                         g_variant_new("(ii)", 0, 0));
  if (reply != nullptr) g_variant_unref(reply);
  EXPECT_EQ(clicks, 0);
  reply = call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  EXPECT_EQ(clicks, 1);

  // The exported menu: labels in order, and a click on "退出软件" reaches the handler.
  GVariant* menu_path = property(item, "Menu");
  ASSERT_NE(menu_path, nullptr);
  const std::string path = g_variant_get_string(menu_path, nullptr);
  g_variant_unref(menu_path);
  const gchar* all_properties[] = {nullptr};
  // The reply's child 1 is the root entry and the root's child 2 is its array of boxed children;
  // each child holds its id first and its property dictionary second.
  GVariant* layout = call(item, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii^as)", 0, -1, all_properties));
  ASSERT_NE(layout, nullptr);
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<std::string> labels;
  int quit_id = -1;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 child_id = 0;
    GVariant* properties = nullptr;
    g_variant_get_child(child, 0, "i", &child_id);
    properties = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    // A separator is recognised by its "type" and recorded as "---"; other entries are recorded by
    // label, and the quit entry's id is kept for the Event call.
    if (g_variant_lookup(properties, "type", "&s", &type) && g_strcmp0(type, "separator") == 0) {
      labels.push_back("---");
    } else if (g_variant_lookup(properties, "label", "&s", &label)) {
      labels.push_back(label);
      if (g_strcmp0(label, "退出软件") == 0) quit_id = child_id;
    }
    // get_child_value and get_variant each return a new reference.
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  EXPECT_EQ(labels, (std::vector<std::string>{"打开阅读器", "离线书库", "---", "退出软件"}));
  ASSERT_GE(quit_id, 0);
  reply = call(item, path.c_str(), "com.canonical.dbusmenu", "Event",
               g_variant_new("(isvu)", quit_id, "clicked", g_variant_new_int32(0), 0u));
  if (reply != nullptr) g_variant_unref(reply);
  // The handler call is not assumed to have happened when the Event reply arrives, so the default
  // context is iterated without blocking, at most 100 times, until the choice shows up.
  for (int i = 0; i < 100 && chosen.empty(); ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
  tray->reset();
  watcher.stop();
}

}  // namespace
}  // namespace sornel::shell
