#pragma once
// The process's own memory figures, for tests that bound a peak.
#include <cstdlib>
#include <fstream>
#include <string>

namespace sornel::testing {

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
inline long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// Starts a new peak (Linux 4.0 and later); false where that is not possible.
inline bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

}  // namespace sornel::testing
