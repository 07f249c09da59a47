/*
 * Buffers arriving bytes and cuts complete frames off the front of the buffer. Each header is
 * checked as soon as its 8 bytes are present, so an oversized length breaks the stream at once.
 */
#include "instance/frame_reader.h"

#include "instance/forwarded_start.h"

namespace sornel::instance {

bool FrameReader::feed(std::string_view bytes) {
  if (broken_) return false;
  buffer_.append(bytes);
  check_header();
  return !broken_;
}

void FrameReader::check_header() {
  if (buffer_.size() >= 8 && !decode_frame_header(std::string_view(buffer_).substr(0, 8))) {
    // Clearing the buffer makes waiting() report 0 once the stream is broken.
    broken_ = true;
    buffer_.clear();
  }
}

std::optional<Frame> FrameReader::next() {
  if (broken_ || buffer_.size() < 8) return std::nullopt;
  const auto header = decode_frame_header(std::string_view(buffer_).substr(0, 8));
  if (!header || buffer_.size() - 8 < header->length) return std::nullopt;
  Frame frame{header->message, buffer_.substr(8, header->length)};
  buffer_.erase(0, 8 + static_cast<std::size_t>(header->length));
  // After a frame is removed, the next header may already be fully buffered, so it is checked now.
  check_header();
  return frame;
}

}  // namespace sornel::instance
