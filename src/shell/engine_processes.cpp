#include "shell/engine_processes.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <glib.h>

namespace sornel::shell {

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
bool is_engine_child(const char* pid, pid_t self) {
  std::ifstream in(std::string("/proc/") + pid + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  const std::string comm = stat.substr(open + 1, close - open - 1);
  char state = 0;
  long ppid = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) return false;
  // A zombie has finished its work; WebKit reaps it.
  return ppid == self && state != 'Z' && comm.rfind("WebKit", 0) == 0;
}

}  // namespace

int engine_process_count() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  const pid_t self = getpid();
  int count = 0;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    if (is_engine_child(entry->d_name, self)) ++count;
  }
  closedir(proc);
  return count;
}

bool wait_for_engine_processes(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (engine_process_count() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The engine learns of its helpers' ends through the main context.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(20 * 1000);
  }
  return true;
}

}  // namespace sornel::shell
