#pragma once
// The two auto-hide commands and the check each monitor tick posts to the
// main thread. All three run on the main thread.
#include <cstdint>
#include <string_view>

#include "autohide/window_access.h"
#include "common/result.h"

namespace sornel::autohide {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kOnlyMainWindow = "仅主阅读窗口可设置自动隐藏。";
inline constexpr std::string_view kStateUnavailable = "自动隐藏状态暂时不可用。";

// `caller_label` and `caller` are the window whose page made the call.
Result<Done> set_auto_hide_on_mouse_leave(std::string_view caller_label, WindowAccess& caller,
                                          const StateAccess& state, bool enabled);
Result<Done> set_auto_hide_menu_open(std::string_view caller_label, const StateAccess& state, bool open);

// One check stamped `now` on the monitor clock. `main_window` is null when
// there is no window labelled "main".
void run_check(WindowAccess* main_window, const StateAccess& state, std::uint64_t now);

}  // namespace sornel::autohide
