#pragma once
// The native core's one shared state: the auto-hide record behind its lock,
// and the flag that the program is ending.
#include <atomic>

#include <nlohmann/json.hpp>

#include "app/breakable_lock.h"
#include "autohide/auto_hide_state.h"
#include "autohide/window_access.h"
#include "local/book_shelf.h"

namespace sornel::app {

using autohide::AutoHideState;

struct AppState {
  BreakableLock<AutoHideState> auto_hide;
  // The local book each window reads, split by the core.
  local::BookShelf books;
  // Set once, never reset; read without the lock.
  std::atomic<bool> quitting{false};
};

// The auto-hide code's view of the lock.
autohide::StateAccess auto_hide_access(AppState& state);

// For the test hook: {"auto_hide": {...fields, "broken"}, "quitting"}.
nlohmann::ordered_json to_json(AppState& state);

}  // namespace sornel::app
