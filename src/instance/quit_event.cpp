#include "instance/quit_event.h"

#include <dirent.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "instance/runtime_dir.h"

namespace sornel::instance {

namespace {

constexpr char kSignal = 1;

void wait_for_signal(Fd listener, const std::function<void()>& post_quit) {
  for (;;) {
    Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the wait failed: end without quitting
    }
    if (!peer_is_same_user(connection.get())) continue;
    // A peer that connects and says nothing is not a signal; do not let it
    // keep the door shut for others either.
    timeval limit{1, 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    char byte = 0;
    if (!read_all(connection.get(), &byte, 1)) continue;
    post_quit();
    return;  // one signal only; the listener closes with `listener`
  }
}

}  // namespace

Result<QuitEvent> QuitEvent::create(const std::string& dir) {
  const std::string path = dir + "/" + kQuitEventName;
  auto bound = listen_at(path, false);
  if (!bound) {
    // Taken by a live reader (or unusable): listen beside it.
    auto beside = listen_at(path + "." + std::to_string(::getpid()), false);
    if (!beside) return fail("无法创建更新退出事件：" + bound.error());
    bound = std::move(beside);
  }
  QuitEvent event;
  event.socket_ = std::move(bound.value());
  return event;
}

Result<std::monostate> QuitEvent::start_waiter(std::function<void()> post_quit) {
  try {
    std::thread([listener = std::move(socket_.fd), post_quit = std::move(post_quit)]() mutable {
      wait_for_signal(std::move(listener), post_quit);
    }).detach();
  } catch (const std::system_error& e) {
    return fail(std::string("无法启动更新退出等待线程：") + e.what());
  }
  return std::monostate{};
}

void QuitEvent::remove_file() const { remove_socket_file(socket_); }

void signal_quit_event(const std::string& dir) {
  const std::string name = kQuitEventName;
  struct CloseDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> folder(::opendir(dir.c_str()));
  if (!folder) return;
  while (dirent* entry = ::readdir(folder.get())) {
    const std::string file = entry->d_name;
    if (file != name && file.rfind(name + ".", 0) != 0) continue;
    Fd fd = connect_to(dir + "/" + file);
    // Only a reader of our own user is told anything.
    if (!fd.valid() || !peer_is_same_user(fd.get())) continue;
    write_all(fd.get(), &kSignal, 1);
  }
}

int run_quit_signaller() {
  auto dir = runtime_dir(false);
  if (dir) signal_quit_event(*dir);
  return 0;
}

}  // namespace sornel::instance
