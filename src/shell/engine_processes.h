#pragma once
// The engine's helper processes (web and network), children of this process.
// Local storage reaches the disk in the network process, so the program lets
// them finish before it ends: a start that follows at once, or a session that
// ends, must not lose the last position stored.
#include <chrono>

namespace sornel::shell {

// Children of this process that are the engine's helpers.
int engine_process_count();

// Runs the main context until no helper is left or the time is up; true when none is left.
bool wait_for_engine_processes(std::chrono::milliseconds limit);

}  // namespace sornel::shell
