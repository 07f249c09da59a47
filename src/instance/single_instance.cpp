#include "instance/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

#include "instance/open_paths.h"
#include "instance/runtime_dir.h"
#include "instance/second_start.h"

namespace sornel::instance {

namespace {

using Clock = std::chrono::steady_clock;

bool try_lock(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// flock has no timed wait: poll in short steps.
bool wait_for_lock(int fd, std::chrono::milliseconds wait) {
  const auto until = Clock::now() + wait;
  for (;;) {
    if (try_lock(fd)) return true;
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(5)));
  }
}

bool send_frame(int fd, std::uint32_t message, std::string_view body) {
  const std::string frame = encode_frame(message, body);
  return write_all(fd, frame.data(), frame.size());
}

Fd connect_same_user(const std::string& socket_path) {
  Fd fd = connect_to(socket_path);
  if (!fd.valid() || !peer_is_same_user(fd.get())) return Fd();
  return fd;
}

// Hands the start over; true only once the running reader has answered.
bool forward(const std::string& socket_path, const StartMessage& message) {
  Fd fd = connect_same_user(socket_path);
  if (!fd.valid()) return false;
  if (message.paths) {
    if (!send_frame(fd.get(), kOpenPathsMessage, build_paths_body(*message.paths))) return false;
    char taken = 0;
    if (!read_all(fd.get(), &taken, 1)) return false;
    if (taken != kPathsTaken) {
      // A reader from before the paths frame: it answered and let go. The
      // start alone, as it knows it, on a connection of its own.
      if (taken != 1) return false;
      fd = connect_same_user(socket_path);
      if (!fd.valid()) return false;
    }
  }
  if (!send_frame(fd.get(), kForwardedStartMessage, message.payload)) return false;
  // No time limit, like a plain send: the reader answers after handling it.
  // A reader that ends before answering closes the connection instead, and
  // this start goes on waiting for the lock.
  char answer = 0;
  return read_all(fd.get(), &answer, 1) && answer == 1;
}

gboolean on_message_socket(gint, GIOCondition, gpointer self) {
  static_cast<SingleInstance*>(self)->accept_waiting();
  return G_SOURCE_CONTINUE;
}

// Silent senders cannot pile up descriptors: past this many, the oldest goes.
constexpr std::size_t kMaxConnections = 16;

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& dir, const StartMessage& message,
                                                        Handler handler, GuardTiming timing) {
  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  guard->sender_deadline_ = timing.sender;
  const std::string lock_path = dir + "/" + kLockName;
  const std::string socket_path = dir + "/" + kMessageSocketName;

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // Without a lock file nothing can say "already running": carry on alone.
  if (!lock.valid()) return guard;

  if (!try_lock(lock.get())) {
    const auto deadline = Clock::now() + timing.deadline;
    for (;;) {
      if (forward(socket_path, message)) return nullptr;
      if (Clock::now() >= deadline) break;
      if (wait_for_lock(lock.get(), timing.wait)) break;
    }
    // Past the deadline, or the old reader let go: from here on this
    // process is the running reader, with the lock if it is free by now.
    if (!try_lock(lock.get())) lock.reset();
  }
  guard->lock_ = std::move(lock);
  guard->serve(socket_path, std::move(handler));
  return guard;
}

std::unique_ptr<SingleInstance> SingleInstance::acquire_for_process(const std::vector<std::string>& args,
                                                                    Handler handler) {
  auto dir = runtime_dir(true);
  if (!dir) return std::unique_ptr<SingleInstance>(new SingleInstance());
  // The files go as the sender names them, from its own folder in bytes:
  // the payload's text could not carry every path whole.
  StartMessage message{build_payload(current_directory_text(), args),
                       read_start_request(args, current_directory_bytes()).files};
  return acquire(*dir, message, std::move(handler));
}

void SingleInstance::serve(const std::string& socket_path, Handler handler) {
  handler_ = std::move(handler);
  // A socket left by a reader that died is replaced; so is one served by a
  // reader that outran its deadline, since forwarded starts belong to us now.
  auto bound = listen_at(socket_path, true);
  // Without it, later starts wait out their deadline and run alone; the
  // reader itself is not stopped for that.
  if (!bound) return;
  message_ = std::move(bound.value());
  // Taking a connection never waits, even when its sender is gone by then.
  const int flags = ::fcntl(message_.fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(message_.fd.get(), F_SETFL, flags | O_NONBLOCK);
  watch_ = g_unix_fd_add(message_.fd.get(), G_IO_IN, on_message_socket, this);
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::accept_waiting() {
  for (;;) {
    Fd connection(::accept4(message_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Another user's process is refused, as another logon's would be.
    if (!peer_is_same_user(connection.get())) continue;
    if (connections_.size() >= kMaxConnections) connections_.pop_front();
    connections_.push_back(std::make_unique<StartConnection>(
        std::move(connection), sender_deadline_,
        [this](StartConnection& c, Frame frame) { return on_frame(c, std::move(frame)); },
        [this](StartConnection& c) { forget(c); }));
  }
}

StartConnection::Next SingleInstance::on_frame(StartConnection& connection, Frame frame) {
  if (frame.message == kOpenPathsMessage) {
    // One list, before the start it belongs to.
    if (connection.paths) return StartConnection::Next::End;
    auto paths = split_paths_body(frame.body);
    if (!paths) return StartConnection::Next::End;
    connection.paths = std::move(*paths);
    return connection.answer(kPathsTaken) ? StartConnection::Next::Read : StartConnection::Next::End;
  }
  if (frame.message == kForwardedStartMessage && handler_) {
    ForwardedStart start = split_payload(frame.body);
    start.paths = std::move(connection.paths);
    handler_(start);
  }
  connection.answer(1);
  return StartConnection::Next::End;
}

void SingleInstance::forget(StartConnection& connection) {
  connections_.remove_if([&](const auto& c) { return c.get() == &connection; });
}

void SingleInstance::release() {
  if (watch_ != 0) {
    g_source_remove(watch_);
    watch_ = 0;
  }
  connections_.clear();
  remove_socket_file(message_);
  message_.fd.reset();
  lock_.reset();
}

}  // namespace sornel::instance
