#pragma once
// The Unix-domain sockets that stand in for the named event and the message
// window: one owner per descriptor, and peers checked by user id.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "common/fd.h"
#include "common/result.h"

namespace sornel::instance {

using sornel::Fd;
using sornel::os_error_text;

// A socket file we bound, remembered by identity so that we never remove a
// file that another process has since put in its place.
struct BoundSocket {
  Fd fd;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

// Binds and listens at `path`. A socket file left by a dead process (nobody
// accepts) is replaced; a live one is replaced only when `take_over_live`.
Result<BoundSocket> listen_at(const std::string& path, bool take_over_live);

// Removes the socket file if it is still the one we bound.
void remove_socket_file(const BoundSocket& socket);

// Connects to a listening socket; an empty Fd when nobody listens there.
Fd connect_to(const std::string& path);

// True when the peer of a connected socket runs under our own user id.
bool peer_is_same_user(int fd);

bool write_all(int fd, const void* data, std::size_t size);
bool read_all(int fd, void* data, std::size_t size);
// The same, but gives up at `deadline` however the bytes trickle in; a limit
// per receive alone lets a sender that drips one byte at a time hold on.
bool read_all_before(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);

}  // namespace sornel::instance
