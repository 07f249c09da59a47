#pragma once
// The notification-area icon: a StatusNotifierItem on the session bus when a
// host is there to show it (left click is its Activate, the menu goes out
// over com.canonical.dbusmenu), otherwise an XEmbed GtkStatusIcon.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

struct TrayItem {
  std::string id;  // empty: a separator
  std::string text;
};

struct TrayDefinition {
  std::string id;
  std::span<const std::uint8_t> png;  // the picture, RGBA
  std::string tooltip;
  std::vector<TrayItem> menu;
};

class Tray {
 public:
  // Main thread; both run from the event loop.
  using ClickHandler = std::function<void()>;
  using MenuHandler = std::function<void(const std::string& id)>;

  // Fails when the picture, a menu item, the menu or the icon cannot be made.
  static Result<std::unique_ptr<Tray>> create(const TrayDefinition& definition, ClickHandler on_left_click,
                                              MenuHandler on_menu);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // "status-notifier" or "status-icon".
  const char* backend() const;
  // Whether a host shows the icon: a StatusNotifier host, or a system tray
  // that took the XEmbed icon. Without one the icon is nowhere to be seen.
  bool shown_somewhere() const;

  // What a left click and a menu item do, for the test channel.
  void left_click();
  Result<nlohmann::ordered_json> choose(const std::string& id);
  // {id, tooltip, backend, menu: [{id, text} | {separator: true}]}
  nlohmann::ordered_json describe() const;

  struct Impl;

 private:
  explicit Tray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sornel::shell
