/*
 * Decides from the argument list alone whether this process only signals a running reader to quit.
 */
#include "app/process_entry.h"

#include <algorithm>

namespace sornel::app {

bool is_quit_signaller(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == kQuitForUpdate; });
}

}  // namespace sornel::app
