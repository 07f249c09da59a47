/*
 * Builds the tray menu's items and maps a chosen item's id back to an action, so both must use the
 * same id constants.
 */
#include "instance/reader_tray.h"

namespace sornel::instance {

std::vector<ReaderTrayItem> reader_tray_menu() {
  return {{std::string(kShowItem), "打开阅读器"},
          {std::string(kLibraryItem), "离线书库"},
          {"", ""},
          {std::string(kQuitItem), "退出软件"}};
}

TrayAction tray_menu_action(std::string_view id) {
  if (id == kShowItem) return TrayAction::ShowMainWindow;
  if (id == kLibraryItem) return TrayAction::ShowLibrary;
  if (id == kQuitItem) return TrayAction::Quit;
  // The separator's empty id and any unknown id end up here.
  return TrayAction::None;
}

}  // namespace sornel::instance
