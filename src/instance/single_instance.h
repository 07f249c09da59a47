#pragma once
// One reader per user. A lock file held with flock stands in for the mutex
// (the kernel lets go of it when the holder dies) and a socket beside it for
// the message window that receives forwarded starts.
#include <glib.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "instance/forwarded_start.h"
#include "instance/start_connection.h"
#include "instance/unix_socket.h"

namespace sornel::instance {

struct GuardTiming {
  std::chrono::milliseconds deadline{5000};
  std::chrono::milliseconds wait{50};
  // How long the reader gives a sender for its whole message; waiting costs
  // the reader nothing, this only frees the connection.
  std::chrono::milliseconds sender{10000};
};

// What a start hands over: the payload, and the files it asks to open when
// it has them (sent in a frame of their own, see open_paths.h).
struct StartMessage {
  std::string payload;
  std::optional<std::vector<std::string>> paths;
};

class SingleInstance {
 public:
  // Main thread, once per forwarded start, before the sender gets its answer.
  using Handler = std::function<void(const ForwardedStart&)>;

  // Runs the guard in `dir` with this start's payload. Null means the start
  // was handed to the running reader and this process should end with 0.
  // Otherwise this process is the running reader: it holds the lock (unless
  // the lock file could not be made at all) and serves forwarded starts on
  // the default main context.
  static std::unique_ptr<SingleInstance> acquire(const std::string& dir, const StartMessage& message,
                                                 Handler handler, GuardTiming timing = {});
  static std::unique_ptr<SingleInstance> acquire(const std::string& dir, const std::string& payload,
                                                 Handler handler, GuardTiming timing = {}) {
    return acquire(dir, StartMessage{payload, std::nullopt}, std::move(handler), timing);
  }

  // The same for this process: its working directory and `args` (the
  // program path first), in the user's runtime folder. A folder that cannot
  // be had leaves this start running alone, unguarded.
  static std::unique_ptr<SingleInstance> acquire_for_process(const std::vector<std::string>& args, Handler handler);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  bool holds_lock() const { return lock_.valid(); }
  bool serving() const { return message_.fd.valid(); }

  // Takes the connections waiting at the socket; the main loop calls it.
  // Their bytes are read as they come, never waited for.
  void accept_waiting();
  // Connections whose message is not yet complete.
  std::size_t connections() const { return connections_.size(); }

  // End of the event loop: the socket goes first, then the lock, so that a
  // start waiting for the lock never finds our socket after taking over.
  void release();

 private:
  SingleInstance() = default;
  void serve(const std::string& socket_path, Handler handler);
  StartConnection::Next on_frame(StartConnection& connection, Frame frame);
  void forget(StartConnection& connection);

  Fd lock_;
  BoundSocket message_;
  guint watch_ = 0;
  Handler handler_;
  std::chrono::milliseconds sender_deadline_{10000};
  std::list<std::unique_ptr<StartConnection>> connections_;  // oldest first
};

}  // namespace sornel::instance
