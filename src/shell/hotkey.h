#pragma once
// A key combination as the user sets it ("Ctrl+Alt+B"): checked and turned
// into the X keysym name and modifiers a global grab needs.
#include <string>
#include <string_view>

#include "common/result.h"

namespace sornel::shell {

struct Hotkey {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool super = false;
  std::string keysym;  // X keysym name: "b", "F12", "Prior"
  std::string text;    // canonical: modifiers in the order Ctrl, Alt, Shift, Super, then the key
};

// Pieces joined by "+", any letter case, the key last. The key is a letter,
// a digit, F1-F24 or one of Space, Tab, Home, End, PageUp, PageDown, Insert,
// Delete, Up, Down, Left, Right, Pause. A combination needs Ctrl, Alt or
// Super unless its key is a function key or Pause: a grab of a plain letter
// would take it from every program.
Result<Hotkey> parse_hotkey(std::string_view text);

}  // namespace sornel::shell
