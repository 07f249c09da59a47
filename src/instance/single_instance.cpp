#include "instance/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <thread>

#include "instance/runtime_dir.h"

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

// Hands the start over; true only once the running reader has answered.
bool forward(const std::string& socket_path, const std::string& payload) {
  Fd fd = connect_to(socket_path);
  if (!fd.valid() || !peer_is_same_user(fd.get())) return false;
  const std::string frame = encode_frame(kForwardedStartMessage, payload);
  if (!write_all(fd.get(), frame.data(), frame.size())) return false;
  // No time limit, like a plain send: the reader answers after handling it.
  // A reader that ends before answering closes the connection instead, and
  // this start goes on waiting for the lock.
  char answer = 0;
  return read_all(fd.get(), &answer, 1) && answer == 1;
}

gboolean on_message_socket(gint, GIOCondition, gpointer self) {
  static_cast<SingleInstance*>(self)->serve_one();
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& dir, const std::string& payload,
                                                        Handler handler, GuardTiming timing) {
  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  const std::string lock_path = dir + "/" + kLockName;
  const std::string socket_path = dir + "/" + kMessageSocketName;

  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // Without a lock file nothing can say "already running": carry on alone.
  if (!lock.valid()) return guard;

  if (!try_lock(lock.get())) {
    const auto deadline = Clock::now() + timing.deadline;
    for (;;) {
      if (forward(socket_path, payload)) return nullptr;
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
  return acquire(*dir, build_payload(current_directory_text(), args), std::move(handler));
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
  watch_ = g_unix_fd_add(message_.fd.get(), G_IO_IN, on_message_socket, this);
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::serve_one() {
  Fd connection(::accept4(message_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!connection.valid()) return;
  // Another user's process is refused, as another logon's would be.
  if (!peer_is_same_user(connection.get())) return;
  // A sender that stalls or trickles mid-frame must not hold the main thread
  // for long: the whole frame has one deadline.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  std::string header_bytes(8, '\0');
  if (!read_all_before(connection.get(), header_bytes.data(), header_bytes.size(), deadline)) return;
  const auto header = decode_frame_header(header_bytes);
  if (!header) return;
  std::string payload(header->length, '\0');
  if (!read_all_before(connection.get(), payload.data(), payload.size(), deadline)) return;
  if (header->message == kForwardedStartMessage && handler_) handler_(split_payload(payload));
  const char answer = 1;
  write_all(connection.get(), &answer, 1);
}

void SingleInstance::release() {
  if (watch_ != 0) {
    g_source_remove(watch_);
    watch_ = 0;
  }
  remove_socket_file(message_);
  message_.fd.reset();
  lock_.reset();
}

}  // namespace sornel::instance
