#pragma once
// A window of the shell, by label, as the auto-hide code sees it. Looked up
// at every call, so a window that is gone fails instead of dangling.
#include <string>

#include "autohide/window_access.h"
#include "shell/shell.h"

namespace sornel::app {

class ShellWindowAccess : public autohide::WindowAccess {
 public:
  ShellWindowAccess(shell::Shell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}

  Result<bool> is_minimized() override;
  Result<bool> is_visible() override;
  Result<autohide::Point> outer_position() override;
  Result<autohide::Size> outer_size() override;
  Result<autohide::Point> pointer_position() override;
  autohide::PointerSource pointer_source() override;
  autohide::CrossingState crossings() override;
  Result<autohide::Done> show() override;
  Result<autohide::Done> hide() override;

 private:
  Result<shell::Window*> window();

  shell::Shell& shell_;
  std::string label_;
};

}  // namespace sornel::app
