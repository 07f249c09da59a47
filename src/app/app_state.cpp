/*
 * Builds the library once, on whichever thread asks first, gives the auto-hide code its access to
 * the shared lock, and turns the shared state into JSON for the test hook.
 */
#include "app/app_state.h"

namespace sornel::app {

library::Library& LibraryHolder::get() {
  // call_once makes callers who arrive at the same time wait while one of them builds the library,
  // and every later call returns that same object.
  std::call_once(once_, [this] {
    library::LibraryOptions options;
    options.path = path_;
    library_ = std::make_unique<library::Library>(std::move(options));
  });
  return *library_;
}

autohide::StateAccess auto_hide_access(AppState& state) {
  return [&state](const std::function<void(AutoHideState&)>& body) { return state.auto_hide.with(body); };
}

nlohmann::ordered_json to_json(AppState& state) {
  nlohmann::ordered_json auto_hide;
  {
    // The guard lives only inside this block, so the auto-hide lock is released before the atomic
    // quitting flag is read.
    auto guard = state.auto_hide.lock();
    const AutoHideState& s = guard.value();
    auto_hide = {{"enabled", s.enabled},
                 {"hidden", s.hidden},
                 {"entered", s.entered},
                 {"menu_open", s.menu_open},
                 {"leave_since", s.leave_since ? nlohmann::ordered_json(*s.leave_since) : nullptr},
                 {"broken", guard.broken()}};
  }
  return {{"auto_hide", auto_hide}, {"quitting", state.quitting.load()}};
}

}  // namespace sornel::app
