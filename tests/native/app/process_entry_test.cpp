/*
 * Checks that is_quit_signaller is true only when some argument, the first included, equals
 * --quit-for-update exactly; case changes, suffixes, prefixes, a trailing space and an empty list
 * are all rejected.
 */
#include "app/process_entry.h"

#include <gtest/gtest.h>

namespace sornel::app {
namespace {

TEST(ProcessEntry, OnlyTheExactWholeArgumentIsTheSwitch) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"sornel", "--quit-for-update"}, true},
      {{"sornel", "a", "b", "--quit-for-update"}, true},
      {{"--quit-for-update"}, true},  // the program path counts too
      {{"sornel"}, false},
      {{"sornel", "--Quit-For-Update"}, false},
      {{"sornel", "--quit-for-update=1"}, false},
      {{"sornel", "--quit-for-update "}, false},
      {{"sornel", "-quit-for-update"}, false},
      {{"sornel", "x--quit-for-update"}, false},
      {{}, false},
  };
  for (const auto& [args, expected] : cases) {
    std::string joined;
    // Bracketing each argument makes trailing spaces and an empty list visible in the failure
    // message.
    for (const auto& a : args) joined += "[" + a + "]";
    EXPECT_EQ(is_quit_signaller(args), expected) << joined;
  }
}

}  // namespace
}  // namespace sornel::app
