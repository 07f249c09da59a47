/*
 * Shows the application's notification-area icon and turns its clicks and menu choices into the
 * handlers given to create. create loads the PNG and builds one GTK menu, then tries to export a
 * StatusNotifierItem on the session bus with a dbusmenu copy of that menu. If any step fails, it
 * clears what was registered and falls back to a GtkStatusIcon that pops up the same menu. Impl
 * holds the handles of both backends, and a nonzero registration is what marks the StatusNotifier
 * path as live for backend() and shown_somewhere(). left_click, choose and describe reach the same
 * handlers and definition without real input.
 */
#include "shell/tray.h"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <string>

namespace sornel::shell {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
// This path serves twice: as the dbusmenu server's object path and as the value of the Menu
// property, so hosts find the menu where it is exported.
constexpr const char* kMenuPath = "/MenuBar";
// Used both as the watcher's bus name and as its interface name in the calls below.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Only the first interface of this node is registered, so the item interface must stay first.
// Every property listed here is answered by on_get_property; a new property needs a matching
// branch there.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Skips null, so a GObjectPtr holding the result of a failed constructor is simply empty.
template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Takes ownership of error and frees it, so the caller must not touch that GError afterwards.
std::string error_text(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// The loader owns the pixbuf it decodes. An extra reference is taken at the end, before the loader
// is released when this function returns.
Result<GObjectPtr<GdkPixbuf>> load_picture(std::span<const std::uint8_t> png) {
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", &error));
  if (!loader) return fail("无法载入托盘图标：" + error_text(error));
  // Closing the loader finishes decoding, so a truncated PNG can pass the write and still fail
  // here.
  if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) ||
      !gdk_pixbuf_loader_close(loader.get(), &error)) {
    return fail("无法载入托盘图标：" + error_text(error));
  }
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (picture == nullptr) return fail("无法载入托盘图标。");
  return GObjectPtr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(picture)));
}

// One IconPixmap entry: ARGB32 in network byte order.
GVariant* pixmap_entry(GdkPixbuf* picture) {
  // add_alpha guarantees four bytes per pixel, which the x * 4 indexing below relies on.
  GObjectPtr<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(picture, FALSE, 0, 0, 0));
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  // The output is tightly packed (width * 4 bytes per row), while the source rows step by stride,
  // which may include padding.
  std::string argb(static_cast<std::size_t>(width) * height * 4, '\0');
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = pixels + y * stride + x * 4;
      char* q = argb.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      // The bytes are reordered from R,G,B,A to A,R,G,B. For example, an opaque pixel 10 20 30 FF
      // becomes FF 10 20 30.
      q[0] = static_cast<char>(p[3]);
      q[1] = static_cast<char>(p[0]);
      q[2] = static_cast<char>(p[1]);
      q[3] = static_cast<char>(p[2]);
    }
  }
  // GLib copies the elements into the new variant, so argb may be freed when this function
  // returns.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", width, height, bytes);
}

// For a 256×256 picture this yields entries of 32, 64 and 256 pixels. A 64-pixel source gives 64
// twice, and a size whose scaling fails is left out.
GVariant* pixmaps(GdkPixbuf* picture) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  // Hosts pick the size nearest their own; a small one spares them scaling.
  for (int size : {32, 64}) {
    GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(picture, size, size, GDK_INTERP_BILINEAR));
    if (scaled) g_variant_builder_add_value(&builder, pixmap_entry(scaled.get()));
  }
  g_variant_builder_add_value(&builder, pixmap_entry(picture));
  return g_variant_builder_end(&builder);
}

// A host shows StatusNotifierItems only when a watcher runs and a host has
// registered with it.
bool status_notifier_host_present(GDBusConnection* bus) {
  // NO_AUTO_START keeps the probe from launching a watcher. Any failure, such as no watcher or the
  // 1000 ms timeout, counts as no host.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool present = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return present;
}

}  // namespace

struct Tray::Impl {
  TrayDefinition definition;
  ClickHandler on_left_click;
  MenuHandler on_menu;
  GObjectPtr<GdkPixbuf> picture;
  GtkWidget* menu = nullptr;  // owned through the sink below

  // StatusNotifierItem
  GDBusConnection* bus = nullptr;
  // Nonzero only while the item object is registered on the bus. backend() and shown_somewhere()
  // read it to tell which path is live.
  guint registration = 0;
  guint name = 0;
  DbusmenuServer* menu_server = nullptr;

  // GtkStatusIcon
  GObject* status_icon = nullptr;

  // Unregisters the object and releases the name before dropping the bus reference they were made
  // on.
  ~Impl() {
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    if (name != 0) g_bus_unown_name(name);
    if (menu_server != nullptr) g_object_unref(menu_server);
    if (bus != nullptr) g_object_unref(bus);
    if (status_icon != nullptr) g_object_unref(status_icon);
    if (menu != nullptr) g_object_unref(menu);
  }

  void menu_item(const std::string& id) {
    if (on_menu) on_menu(id);
  }
  void clicked() {
    if (on_left_click) on_left_click();
  }

  // An empty id makes a separator. Each named item keeps its id as widget data, freed with the
  // widget, so one capture-less handler serves every item.
  Result<std::monostate> build_menu() {
    menu = gtk_menu_new();
    if (menu == nullptr) return fail("无法创建托盘菜单。");
    g_object_ref_sink(menu);
    for (const auto& item : definition.menu) {
      GtkWidget* widget = item.id.empty() ? gtk_separator_menu_item_new()
                                          : gtk_menu_item_new_with_label(item.text.c_str());
      if (widget == nullptr) return fail("无法创建托盘菜单项。");
      if (!item.id.empty()) {
        g_object_set_data_full(G_OBJECT(widget), "sornel-tray-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* widget, gpointer self) {
                           const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "sornel-tray-id"));
                           static_cast<Impl*>(self)->menu_item(id != nullptr ? id : "");
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);
    return std::monostate{};
  }

  // bus stays set even when this returns false; the destructor releases it. Each failing step
  // returns false and leaves the cleanup to drop_status_notifier in create.
  bool start_status_notifier() {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr || !status_notifier_host_present(bus)) return false;

    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (node == nullptr) {
      g_clear_error(&error);
      return false;
    }
    static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
    registration = g_dbus_connection_register_object(bus, kItemPath, node->interfaces[0], &vtable, this, nullptr,
                                                     &error);
    g_dbus_node_info_unref(node);
    if (registration == 0) {
      g_clear_error(&error);
      return false;
    }
    // dbusmenu builds its tree from the GTK menu, so build_menu must already have run. The server
    // keeps the root, so the local reference is dropped.
    DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(menu);
    if (root == nullptr) return false;
    menu_server = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(menu_server, root);
    g_object_unref(root);

    // For example, process 4321 asks for "org.kde.StatusNotifierItem-4321-1". Owning the name is
    // requested without callbacks, and registration then waits up to 2000 ms for the watcher's
    // answer.
    const std::string bus_name =
        "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    name = g_bus_own_name_on_connection(bus, bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                        nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, kWatcherName, kWatcherPath, kWatcherName,
                                                  "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name.c_str()),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (reply == nullptr) {
      g_clear_error(&error);
      return false;
    }
    g_variant_unref(reply);
    return true;
  }

  // Resetting registration to 0 is what makes backend() report "status-icon" after the fallback.
  // The bus reference is kept for the destructor.
  void drop_status_notifier() {
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
    registration = 0;
    if (name != 0) g_bus_unown_name(name);
    name = 0;
    if (menu_server != nullptr) g_object_unref(menu_server);
    menu_server = nullptr;
  }

  void start_status_icon() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(picture.get());
    gtk_status_icon_set_name(icon, definition.id.c_str());
    gtk_status_icon_set_title(icon, definition.tooltip.c_str());
    gtk_status_icon_set_tooltip_text(icon, definition.tooltip.c_str());
    gtk_status_icon_set_visible(icon, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    status_icon = G_OBJECT(icon);
    // A left click counts when the button comes up; the menu is the right
    // button's alone.
    g_signal_connect(icon, "button-release-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer self) {
                       // Returning FALSE lets GTK go on with its own handling of the release.
                       if (event->button == 1) static_cast<Impl*>(self)->clicked();
                       return FALSE;
                     }),
                     this);
    g_signal_connect(icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       gtk_menu_popup_at_pointer(GTK_MENU(impl->menu), nullptr);
                     }),
                     this);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
    // The host opens the exported menu itself on ContextMenu; only Activate
    // (a left click) has an action of its own.
    if (g_strcmp0(method, "Activate") == 0) static_cast<Impl*>(self)->clicked();
    // Every method gets an empty reply, including ContextMenu, SecondaryActivate and Scroll, so
    // callers are never left waiting.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Property names not listed below fall through to nullptr.
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError**, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string p = property;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->definition.id.c_str());
    if (p == "Title") return g_variant_new_string(self->definition.tooltip.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName") return g_variant_new_string("");
    if (p == "IconPixmap") return pixmaps(self->picture.get());
    // The tooltip struct has an empty icon name, no pixmaps, the tooltip text as its title and an
    // empty body.
    if (p == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           self->definition.tooltip.c_str(), "");
    }
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    return nullptr;
  }
};

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Tray::~Tray() = default;

// The picture is loaded first because both backends use it. The menu is built before the
// StatusNotifier attempt because dbusmenu parses it.
Result<std::unique_ptr<Tray>> Tray::create(const TrayDefinition& definition, ClickHandler on_left_click,
                                           MenuHandler on_menu) {
  auto impl = std::make_unique<Impl>();
  impl->definition = definition;
  impl->on_left_click = std::move(on_left_click);
  impl->on_menu = std::move(on_menu);
  auto picture = load_picture(definition.png);
  if (!picture) return fail(picture.error());
  impl->picture = std::move(picture.value());
  if (auto menu = impl->build_menu(); !menu) return fail(menu.error());
  // If any StatusNotifier step fails, the partial registration is undone and the XEmbed icon is
  // used instead.
  if (!impl->start_status_notifier()) {
    impl->drop_status_notifier();
    impl->start_status_icon();
    if (impl->status_icon == nullptr) return fail("无法创建托盘图标。");
  }
  return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

const char* Tray::backend() const { return impl_->registration != 0 ? "status-notifier" : "status-icon"; }

// For the XEmbed icon, it counts as shown only once a system tray has embedded it.
bool Tray::shown_somewhere() const {
  if (impl_->registration != 0) return true;
  if (impl_->status_icon == nullptr) return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return gtk_status_icon_is_embedded(GTK_STATUS_ICON(impl_->status_icon));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void Tray::left_click() { impl_->clicked(); }

// Separators are skipped, so choose("") always fails. A match calls the menu handler just as
// activating the item would, and returns JSON null.
Result<nlohmann::ordered_json> Tray::choose(const std::string& id) {
  for (const auto& item : impl_->definition.menu) {
    if (!item.id.empty() && item.id == id) {
      impl_->menu_item(id);
      return nlohmann::ordered_json(nullptr);
    }
  }
  return fail("no tray menu item \"" + id + "\"");
}

// For example:
// {"id":"x","tooltip":"y","backend":"status-icon","menu":[{"id":"open","text":"Open"},{"separator":true}]}.
nlohmann::ordered_json Tray::describe() const {
  nlohmann::ordered_json menu = nlohmann::ordered_json::array();
  for (const auto& item : impl_->definition.menu) {
    if (item.id.empty()) {
      menu.push_back({{"separator", true}});
    } else {
      menu.push_back({{"id", item.id}, {"text", item.text}});
    }
  }
  return {{"id", impl_->definition.id}, {"tooltip", impl_->definition.tooltip}, {"backend", backend()}, {"menu", menu}};
}

}  // namespace sornel::shell
