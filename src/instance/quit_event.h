#pragma once
// The update-quit event: a socket named after the event. Connecting and
// writing one byte sets it; the reader's waiter thread accepts and reads.
#include <functional>
#include <string>
#include <variant>

#include "common/result.h"
#include "instance/unix_socket.h"

namespace sornel::instance {

class QuitEvent {
 public:
  // Creates the event in `dir`. A file left by a dead reader is replaced.
  // When a live reader already has the name, this one listens beside it
  // ("<name>.<pid>") so that one signal still reaches both.
  static Result<QuitEvent> create(const std::string& dir);

  QuitEvent(QuitEvent&&) = default;
  QuitEvent& operator=(QuitEvent&&) = default;

  const std::string& path() const { return socket_.path; }

  // Starts the waiter, which takes the socket. On the first signal from a
  // process of our own user it calls `post_quit` (which queues `request_quit`
  // for the main thread), closes the socket and ends. The thread is never
  // joined. The socket file stays until `remove_file`.
  Result<std::monostate> start_waiter(std::function<void()> post_quit);

  // End of the event loop: later signals find no reader.
  void remove_file() const;

 private:
  QuitEvent() = default;
  BoundSocket socket_;
};

// The "--quit-for-update" side: sets the event of every reader of this user
// found in `dir`. Nothing to signal is not an error.
void signal_quit_event(const std::string& dir);

// The process entry of a quit signaller: finds the folder (never makes it),
// signals, and returns the exit code, always 0.
int run_quit_signaller();

}  // namespace sornel::instance
