#pragma once
// A sornel-cli subcommand: each file of this folder registers its own with a
// static `Registration`, so modules add commands without touching main.cpp.
#include <functional>
#include <string>
#include <vector>

namespace sornel::cli {

// Returns the process exit code. Output goes to stdout; failures print the
// command's message text to stderr and return 1.
using Handler = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string name;
  std::string usage;  // e.g. "URL [BASE]"
  Handler run;
};

std::vector<Command>& commands();

struct Registration {
  explicit Registration(Command command) { commands().push_back(std::move(command)); }
};

}  // namespace sornel::cli
