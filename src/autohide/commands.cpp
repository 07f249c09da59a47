#include "autohide/commands.h"

#include <optional>
#include <string>

namespace sornel::autohide {

Result<Done> set_auto_hide_on_mouse_leave(std::string_view caller_label, WindowAccess& caller,
                                          const StateAccess& state, bool enabled) {
  if (caller_label != kMainWindowLabel) return fail(std::string(kOnlyMainWindow));
  std::optional<std::string> show_error;
  const bool usable = state([&](AutoHideState& s) {
    if (!enabled && s.hidden) {
      // Switching off while the monitor has the window hidden brings it
      // back; if that fails, nothing changes, the option included.
      auto shown = caller.show();
      if (!shown) {
        show_error = shown.error();
        return;
      }
    }
    s.enabled = enabled;
    s = reset(s);
  });
  if (!usable) return fail(std::string(kStateUnavailable));
  if (show_error) return fail(*show_error);
  return Done{};
}

Result<Done> set_auto_hide_menu_open(std::string_view caller_label, const StateAccess& state, bool open) {
  if (caller_label != kMainWindowLabel) return fail(std::string(kOnlyMainWindow));
  const bool usable = state([&](AutoHideState& s) {
    s.menu_open = open;
    s.leave_since.reset();
  });
  if (!usable) return fail(std::string(kStateUnavailable));
  return Done{};
}

namespace {

template <typename T>
std::optional<T> answer(Result<T> result) {
  if (!result) return std::nullopt;
  return std::move(result).value();
}

WindowFacts gather_facts(WindowAccess& window) {
  WindowFacts facts;
  facts.minimized = answer(window.is_minimized());
  if (!facts.minimized || *facts.minimized) return facts;
  facts.source = window.pointer_source();
  facts.crossings = window.crossings();
  if (facts.source == PointerSource::Crossings) {
    facts.visible = answer(window.is_visible());
    return facts;
  }
  facts.outer_position = answer(window.outer_position());
  if (!facts.outer_position) return facts;
  facts.outer_size = answer(window.outer_size());
  if (!facts.outer_size) return facts;
  facts.pointer = answer(window.pointer_position());
  if (!facts.pointer) return facts;
  facts.visible = answer(window.is_visible());
  return facts;
}

}  // namespace

void run_check(WindowAccess* main_window, const StateAccess& state, std::uint64_t now) {
  if (main_window == nullptr) return;
  // A broken lock skips the whole check, window queries included.
  state([&](AutoHideState& s) {
    const CheckOutcome outcome = check(s, now, gather_facts(*main_window));
    s = outcome.state;
    bool failed = false;
    if (outcome.request == WindowRequest::Show) failed = !main_window->show();
    if (outcome.request == WindowRequest::Hide) failed = !main_window->hide();
    if (failed) {
      s = after_failed_request(s);
      (void)main_window->show();
    }
  });
}

}  // namespace sornel::autohide
