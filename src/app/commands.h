#pragma once
// The six commands the pages call, with their argument names and the thread
// each runs on.
#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "autohide/window_access.h"
#include "shell/command_table.h"

namespace sornel::app {

// The window a page lives in, for the commands that act on their caller.
using WindowLookup = std::function<std::unique_ptr<autohide::WindowAccess>(const std::string& label)>;

void register_commands(shell::CommandTable& table, AppState& state, WindowLookup window_for);

}  // namespace sornel::app
