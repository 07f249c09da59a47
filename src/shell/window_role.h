#pragma once
// What a window may ask of the program, told by its label. Labels are the
// program's own: "main" is the reader, "tool-help-" + page a help window,
// "tool-" + id a tool window. A help window shows a static page that runs
// no script: it is given nothing, though its label starts like a tool's.
#include <string_view>

namespace sornel::shell {

enum class WindowRole { Reader, Tool, Help, Other };

inline constexpr std::string_view kToolLabelPrefix = "tool-";
inline constexpr std::string_view kHelpLabelPrefix = "tool-help-";

inline WindowRole role_of(std::string_view label) {
  if (label == "main") return WindowRole::Reader;
  if (label.substr(0, kHelpLabelPrefix.size()) == kHelpLabelPrefix) return WindowRole::Help;
  if (label.substr(0, kToolLabelPrefix.size()) == kToolLabelPrefix) return WindowRole::Tool;
  return WindowRole::Other;
}

// The commands and the texts kept for the window.
inline bool may_use_commands(std::string_view label) { return role_of(label) != WindowRole::Help; }

// Windows, events, menus, dialogs and texts kept for other windows.
inline bool may_use_shell_operations(std::string_view label) {
  const WindowRole role = role_of(label);
  return role == WindowRole::Reader || role == WindowRole::Tool;
}

}  // namespace sornel::shell
