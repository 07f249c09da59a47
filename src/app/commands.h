#pragma once
// The commands the pages call, with their argument names and the thread
// each runs on.
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "autohide/window_access.h"
#include "shell/command_table.h"

namespace sornel::app {

// The window a page lives in, for the commands that act on their caller.
using WindowLookup = std::function<std::unique_ptr<autohide::WindowAccess>(const std::string& label)>;

// Keeps large texts for one fetch by the page of one window.
struct TextServer {
  // The address to fetch `text` from, for window `reader` only.
  std::function<Result<std::string>(std::string text, const std::string& reader)> serve;
  // A new turn at the window's `slot`: what an earlier turn kept goes at once.
  std::function<std::uint64_t(const std::string& reader, const std::string& slot)> begin_turn;
  // Like `serve`, as the slot's text; none when a later turn has begun.
  std::function<Result<std::optional<std::string>>(std::string text, const std::string& reader,
                                                   const std::string& slot, std::uint64_t turn)>
      serve_in_turn;
};

void register_commands(shell::CommandTable& table, AppState& state, WindowLookup window_for, TextServer serve_text);

}  // namespace sornel::app
