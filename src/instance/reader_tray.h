#pragma once
// The reader's tray icon: its name, picture, tooltip and menu.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sornel::instance {

inline constexpr std::string_view kTrayId = "reader-tray";
inline constexpr std::string_view kTrayTooltip = "Sornel";
inline constexpr std::string_view kShowItem = "show";
inline constexpr std::string_view kQuitItem = "quit";
inline constexpr std::string_view kLibraryItem = "library";
// The event the reader page hears when the tray's "离线书库" is chosen.
inline constexpr std::string_view kShowLibraryEvent = "reader-show-library";

struct ReaderTrayItem {
  std::string id;  // empty: a separator
  std::string text;
};

// "打开阅读器", "离线书库", a separator, "退出软件".
std::vector<ReaderTrayItem> reader_tray_menu();

// The menu's action by item id; other ids do nothing.
enum class TrayAction { None, ShowMainWindow, ShowLibrary, Quit };
TrayAction tray_menu_action(std::string_view id);

}  // namespace sornel::instance
