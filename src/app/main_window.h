#pragma once
#include "shell/window_options.h"

namespace sornel::app {

// The one window made at start: a 900 x 40 frameless, transparent strip.
shell::WindowOptions main_window_definition();

}  // namespace sornel::app
