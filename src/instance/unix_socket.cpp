/*
 * Wraps AF_UNIX stream sockets for the instance code: binding a listener by path, removing only
 * the file that listener made, connecting, checking the peer's uid, and moving exact byte counts
 * with or without a deadline. listen_at records the bound file's device and inode, so
 * remove_socket_file can tell its own file apart from one a later listener put at the same path.
 */
#include "instance/unix_socket.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sornel::instance {

namespace {

bool make_address(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path plus its NUL must fit in sun_path; a path as long as the array is rejected.
  if (path.size() >= sizeof(address.sun_path)) return false;
  ::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

Result<BoundSocket> listen_at(const std::string& path, bool take_over_live) {
  sockaddr_un address;
  if (!make_address(path, address)) return fail("套接字路径过长：" + path);
  // Two tries: the second runs only after a stale file was unlinked.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fail(os_error_text(errno));
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      if (::listen(fd.get(), 16) != 0) return fail(os_error_text(errno));
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
      return BoundSocket{std::move(fd), path, st.st_dev, st.st_ino};
    }
    const int bind_error = errno;
    if (bind_error != EADDRINUSE || attempt > 0) return fail(os_error_text(bind_error));
    // The name is taken: by a dead process's leftover or by a live listener.
    if (!take_over_live && connect_to(path).valid()) return fail(os_error_text(EADDRINUSE));
    struct stat st {};
    // A file at the name that is not a socket is never unlinked.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) return fail(os_error_text(EADDRINUSE));
    ::unlink(path.c_str());
  }
  return fail(os_error_text(EADDRINUSE));
}

void remove_socket_file(const BoundSocket& socket) {
  if (socket.path.empty()) return;
  struct stat st {};
  // Unlinks only if the path still names the same inode, so a successor's socket at this path
  // survives.
  if (::lstat(socket.path.c_str(), &st) == 0 && st.st_dev == socket.device && st.st_ino == socket.inode) {
    ::unlink(socket.path.c_str());
  }
}

Fd connect_to(const std::string& path) {
  sockaddr_un address;
  if (!make_address(path, address)) return Fd();
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Fd();
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Fd();
  return fd;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == ::getuid();
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed before all size bytes arrived.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all_before(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
    // Readiness can be spurious; EAGAIN goes back to poll with the time that is left.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace sornel::instance
