/*
 * Reads one sender's frames on the main loop without blocking. The constructor installs a read
 * watch and a deadline timer. Each readable event reads a bounded amount, feeds the frame reader
 * and hands every complete frame to on_frame. Whichever comes first of end of input, an error, an
 * End reply or the deadline calls finish, which removes the remaining source and lets the owner
 * destroy the object.
 */
#include "instance/start_connection.h"

#include <errno.h>
#include <glib-unix.h>
#include <sys/socket.h>

#include <array>

namespace sornel::instance {

namespace {

// A sender that pours bytes in gets this much a turn, then the loop goes on.
constexpr int kReadsPerTurn = 16;
// At most 16 reads of 64 KiB each, 1 MiB in all, per wakeup.
constexpr std::size_t kReadSize = 64 * 1024;

}  // namespace

StartConnection::StartConnection(Fd fd, std::chrono::milliseconds deadline, OnFrame on_frame, OnEnd on_end)
    : fd_(std::move(fd)), on_frame_(std::move(on_frame)), on_end_(std::move(on_end)) {
  watch_ = g_unix_fd_add(fd_.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, this);
  timer_ = g_timeout_add(static_cast<guint>(deadline.count()), on_deadline, this);
}

StartConnection::~StartConnection() {
  if (watch_ != 0) g_source_remove(watch_);
  if (timer_ != 0) g_source_remove(timer_);
}

bool StartConnection::answer(char byte) { return ::send(fd_.get(), &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1; }

bool StartConnection::read_waiting() {
  std::array<char, kReadSize> bytes;
  for (int i = 0; i < kReadsPerTurn; ++i) {
    const ssize_t n = ::recv(fd_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // No more bytes for now: the watch stays for the next wakeup.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Zero means the peer closed; any other error also ends the connection.
    if (n <= 0) return false;
    if (!reader_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(n)))) return false;
    while (auto frame = reader_.next()) {
      if (on_frame_(*this, std::move(*frame)) == Next::End) return false;
    }
  }
  return true;
}

void StartConnection::finish() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  if (watch_ != 0) g_source_remove(watch_);
  watch_ = 0;
  // The owner destroys us here: nothing of ours is touched after it, the
  // callback included.
  const OnEnd on_end = std::move(on_end_);
  on_end(*this);
}

gboolean StartConnection::on_readable(gint, GIOCondition, gpointer self) {
  auto* connection = static_cast<StartConnection*>(self);
  if (connection->read_waiting()) return G_SOURCE_CONTINUE;
  connection->watch_ = 0;  // this source ends with the answer below
  connection->finish();
  return G_SOURCE_REMOVE;
}

gboolean StartConnection::on_deadline(gpointer self) {
  auto* connection = static_cast<StartConnection*>(self);
  connection->timer_ = 0;
  connection->finish();
  return G_SOURCE_REMOVE;
}

}  // namespace sornel::instance
