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

// Keeps a large text for one fetch by a page; the address to fetch it from.
using TextServer = std::function<Result<std::string>(std::string text)>;

void register_commands(shell::CommandTable& table, AppState& state, WindowLookup window_for, TextServer serve_text);

}  // namespace sornel::app
