#pragma once
// Work that runs behind the reader (whole books downloading, an EPUB's later
// documents inflating) lowers its own thread's priority: on a machine with
// few cores it would otherwise take turns with the page and the main loop
// as an equal. When nothing else wants the cores it runs as fast as before.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sornel {

inline constexpr int kBackgroundNice = 10;

// Lowers the calling thread (only) by kBackgroundNice; a refusal leaves it as it is.
inline void give_way_to_foreground() {
  const auto self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, std::min(19, now + kBackgroundNice));
}

}  // namespace sornel
