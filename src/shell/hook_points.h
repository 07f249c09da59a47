#pragma once
// Where other parts of the program plug into the test control channel. Set
// in every build (cheap); only test builds have a channel that calls them.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

struct HookPoints {
  // "tray": action "left-click" or "menu" (with the item's id); the tray
  // installs this when it is built.
  std::function<Result<nlohmann::ordered_json>(const std::string& action, const std::string& id)> tray;
  // "state": the application's shared state as JSON.
  std::function<nlohmann::ordered_json()> state;
};

HookPoints& hook_points();

}  // namespace sornel::shell
