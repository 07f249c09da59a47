#pragma once
// Native popup menus at the pointer. Items: {id, label, enabled?, checked?},
// {separator: true}, or {label, enabled?, items: [...]} for a submenu. The
// answer is the chosen item's id, or null when the menu is dismissed.
#include <deque>
#include <functional>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

class Window;

// The menu as shown: every item with its enabled flag. Refuses malformed items.
Result<nlohmann::ordered_json> normalize_menu_items(const nlohmann::ordered_json& items);

// The id of the enabled item named by `path` (labels from the top level
// down), or null when no such item can be chosen.
nlohmann::ordered_json find_menu_item(const nlohmann::ordered_json& normalized, const nlohmann::ordered_json& path);

class Menus {
 public:
  using Answer = std::function<void(Result<nlohmann::ordered_json>)>;
  struct OpenMenu;

  void popup(Window& window, const nlohmann::ordered_json& items, Answer answer);

  // Test hook: choose in the open menu, or in the next one shown. `path` is a
  // list of labels, or null to dismiss.
  void answer(const nlohmann::ordered_json& path);
  // Every menu shown so far, as its item tree.
  const nlohmann::ordered_json& log() const { return log_; }

  void closed(OpenMenu* menu);

 private:
  OpenMenu* open_ = nullptr;
  std::deque<nlohmann::ordered_json> queued_;
  nlohmann::ordered_json log_ = nlohmann::ordered_json::array();
};

}  // namespace sornel::shell
