/*
 * Dispatches argv[1] to the registered command of exactly that name, passing the remaining
 * arguments and returning its exit code. commands() keeps the table in a function-local static, so
 * static Registration objects in other files can add to it safely before main runs. Exits 2 when
 * the command is missing or unknown.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"

namespace sornel::cli {

std::vector<Command>& commands() {
  static std::vector<Command> table;
  return table;
}

}  // namespace sornel::cli

namespace {

void print_usage() {
  // A copy, so sorting for display leaves the registry order alone.
  auto table = sornel::cli::commands();
  std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::fputs("usage: sornel-cli COMMAND [ARGS...]\n\ncommands:\n", stderr);
  for (const auto& command : table) {
    std::fprintf(stderr, "  %s %s\n", command.name.c_str(), command.usage.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    print_usage();
    return 2;
  }
  const std::string name = argv[1];
  for (const auto& command : sornel::cli::commands()) {
    if (command.name == name) {
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
  }
  std::fprintf(stderr, "sornel-cli: unknown command \"%s\"\n", name.c_str());
  print_usage();
  return 2;
}
