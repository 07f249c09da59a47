#pragma once
// One key combination grabbed on the X11 root window, so it reaches the
// program whichever window has the focus. Other display servers do not let a
// program do that: there the desktop's own keyboard settings bind a command.
#include <functional>
#include <string>

#include <gdk/gdk.h>

#include "common/result.h"
#include "shell/hotkey.h"

namespace sornel::shell {

class GlobalHotkey {
 public:
  // Main thread, on every press of the combination.
  explicit GlobalHotkey(std::function<void()> on_press);
  ~GlobalHotkey();
  GlobalHotkey(const GlobalHotkey&) = delete;
  GlobalHotkey& operator=(const GlobalHotkey&) = delete;

  // Grabs `text` ("Ctrl+Alt+B") in place of the current one; "" lets go.
  // Answers the combination's canonical text, or why it cannot be had (the
  // old one is then let go too).
  Result<std::string> set(const std::string& text);

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  void release();

  std::function<void()> on_press_;
  unsigned keycode_ = 0;
  unsigned modifiers_ = 0;
  unsigned num_lock_ = 0;  // the Num Lock modifier, ignored like Caps Lock
  bool held_ = false;
  bool filtering_ = false;
};

}  // namespace sornel::shell
