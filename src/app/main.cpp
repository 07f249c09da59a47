#include <string>
#include <vector>

#include "app/app.h"
#include "app/process_entry.h"
#include "instance/quit_event.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (sornel::app::is_quit_signaller(args)) {
    // Only tells a running reader to quit: no window, no state, no guard.
    return sornel::instance::run_quit_signaller();
  }
  sornel::shell::prepare_engine_environment();
  return sornel::app::App::instance().run_reader(args);
}
