/*
 * Checks that role_of sorts a window by its label and that may_use_commands and
 * may_use_shell_operations follow from that label.
 */
#include "shell/window_role.h"

#include <gtest/gtest.h>

namespace sornel::shell {
namespace {

// A help window's label starts like a tool window's; it must not pass for one.
TEST(WindowRole, HelpWindowsAreNoToolWindowsAndMayAskForNothing) {
  struct Case {
    const char* label;
    WindowRole role;
    bool commands;
    bool shell_operations;
  };
  // A label starting with "tool-help" is a Help window with neither right, but "tool-helper" stays
  // a Tool window. Matching is case sensitive, so "Main" falls to Other, which keeps commands but
  // loses shell operations.
  const Case cases[] = {
      {"main", WindowRole::Reader, true, true},
      {"tool-1765000000000-abc123", WindowRole::Tool, true, true},
      {"tool-help-index", WindowRole::Help, false, false},
      {"tool-help-", WindowRole::Help, false, false},
      {"tool-helper", WindowRole::Tool, true, true},
      {"spare-tool", WindowRole::Other, true, false},
      {"Main", WindowRole::Other, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(role_of(c.label), c.role) << c.label;
    EXPECT_EQ(may_use_commands(c.label), c.commands) << c.label;
    EXPECT_EQ(may_use_shell_operations(c.label), c.shell_operations) << c.label;
  }
}

}  // namespace
}  // namespace sornel::shell
