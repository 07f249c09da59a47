#pragma once
// What the process is, decided from its arguments alone.
#include <string>
#include <vector>

namespace sornel::app {

inline constexpr const char* kQuitForUpdate = "--quit-for-update";

// True when any argument, the program path included, is exactly
// "--quit-for-update" (same case, nothing appended).
bool is_quit_signaller(const std::vector<std::string>& args);

}  // namespace sornel::app
