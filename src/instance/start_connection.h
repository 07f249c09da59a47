#pragma once
// One connection to the message socket, read on the main loop as its bytes
// arrive: whole frames are handed on, a sender that stalls or trickles is
// cut off at its deadline, and the loop never waits for a peer.
#include <glib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.h"
#include "instance/frame_reader.h"

namespace sornel::instance {

class StartConnection {
 public:
  enum class Next { Read, End };
  // A whole frame; says whether to read on or end the connection.
  using OnFrame = std::function<Next(StartConnection&, Frame)>;
  // The connection is over (ended, cut off, or the peer went away): the
  // owner destroys it now. Called last, from the connection's own callback.
  using OnEnd = std::function<void(StartConnection&)>;

  // `fd` must be non-blocking.
  StartConnection(Fd fd, std::chrono::milliseconds deadline, OnFrame on_frame, OnEnd on_end);
  ~StartConnection();
  StartConnection(const StartConnection&) = delete;
  StartConnection& operator=(const StartConnection&) = delete;

  // One byte back to the sender, without waiting; false when it cannot go.
  bool answer(char byte);

  // The files the sender asked for in a paths frame, once it has sent one.
  std::optional<std::vector<std::string>> paths;

 private:
  // False when the connection is over.
  bool read_waiting();
  void finish();
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_deadline(gpointer self);

  Fd fd_;
  FrameReader reader_;
  OnFrame on_frame_;
  OnEnd on_end_;
  guint watch_ = 0;
  guint timer_ = 0;
};

}  // namespace sornel::instance
