#pragma once
// The test control channel (test builds only): a Unix socket whose path is
// the environment variable SORNEL_TEST_HOOK. One JSON request per line, one
// JSON answer per line, {"ok":true,"value":V} or {"ok":false,"error":TEXT};
// a request's "seq", when given, comes back in its answer.
//   {"op":"eval","label":L,"js":SRC}       SRC is the body of an async function in window L
//   {"op":"windows"}                       every window with its state and logical geometry
//   {"op":"answer","kind":K,"value":V}     K: "message" | "file" | "menu"
//   {"op":"dialogs"}                       message boxes, file dialogs, menus shown so far
//   {"op":"pointer","x":X,"y":Y}           the pointer the program sees (physical); x null: the real one
//   {"op":"tray","action":A,"id":ID}       A: "left-click" | "menu"
//   {"op":"state"}                         the application's shared state
#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

class Shell;

// Starts listening when SORNEL_TEST_HOOK names a path; otherwise does nothing.
Result<bool> start_test_hook(Shell& shell);

}  // namespace sornel::shell
