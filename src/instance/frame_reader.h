#pragma once
// Whole frames out of bytes that come as they please: a sender may split a
// frame anywhere, or stop half way; only complete frames are given out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sornel::instance {

struct Frame {
  std::uint32_t message = 0;
  std::string body;
};

class FrameReader {
 public:
  // Adds what arrived. False once a header has been refused (a length past
  // the limit): nothing after it can be trusted, the stream is of no use.
  bool feed(std::string_view bytes);
  // The next complete frame, in order, if there is one.
  std::optional<Frame> next();
  bool broken() const { return broken_; }
  // Bytes held for a frame not yet complete.
  std::size_t waiting() const { return buffer_.size(); }

 private:
  void check_header();

  // Grows only as bytes arrive: a header that promises 16 MB costs nothing
  // until they come.
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace sornel::instance
