// What the running reader does with the bytes a forwarded start sends: the
// frame header, then the payload split into directory and arguments. No
// crash, no oversized allocation, valid UTF-8 out, and splitting is stable:
// rebuilding the payload from the split pieces gives the same pieces back.
// The same bytes as a stream cut anywhere give the same whole frames, and a
// paths frame's list, when it is one, is absolute paths that build back to
// the same body.
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "instance/forwarded_start.h"
#include "instance/frame_reader.h"
#include "instance/open_paths.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

bool valid_utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) != 0;
}

// The bytes as they might come off the socket, in pieces of a size the
// input picks: every frame given out is one the bytes hold, in order.
void check_stream(std::string_view bytes) {
  using namespace sornel::instance;
  const std::size_t step = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 13 + 1;
  FrameReader reader;
  std::size_t consumed = 0;
  for (std::size_t at = 0; at < bytes.size() && !reader.broken(); at += step) {
    reader.feed(bytes.substr(at, step));
    while (auto frame = reader.next()) {
      const std::string again = encode_frame(frame->message, frame->body);
      require(bytes.substr(consumed, again.size()) == again, "a frame is the bytes sent");
      consumed += again.size();
      if (frame->message != kOpenPathsMessage) continue;
      if (auto paths = split_paths_body(frame->body)) {
        for (const auto& path : *paths) require(!path.empty() && path.front() == '/', "paths are absolute");
        require(build_paths_body(*paths) == frame->body, "a list builds back to its body");
      }
    }
    require(reader.waiting() <= bytes.size() - consumed, "holds no more than what is unread");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sornel::instance;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_stream(bytes);
  const auto header = decode_frame_header(bytes.substr(0, 8));
  if (size < 8) {
    require(!header, "a short header is refused");
    return 0;
  }
  if (!header) return 0;
  require(header->length <= kMaxPayload, "length bounded");
  require(encode_frame(header->message, "").substr(0, 4) == bytes.substr(0, 4), "message number kept");

  // The reader waits for exactly `length` bytes; a sender that sends fewer
  // is cut off, so only a complete payload is split.
  const std::string_view rest = bytes.substr(8);
  if (rest.size() < header->length) return 0;
  const std::string_view payload = rest.substr(0, header->length);
  const ForwardedStart start = split_payload(payload);
  require(valid_utf8(start.working_directory), "directory is UTF-8");
  for (const auto& argument : start.arguments) {
    require(valid_utf8(argument), "argument is UTF-8");
    require(argument.find('|') == std::string::npos, "argument holds no bar");
  }
  const ForwardedStart again = split_payload(build_payload(start.working_directory, start.arguments));
  require(again.working_directory == start.working_directory && again.arguments == start.arguments,
          "split is stable");
  const std::string frame = encode_frame(header->message, payload);
  const auto decoded = decode_frame_header(std::string_view(frame).substr(0, 8));
  require(decoded && decoded->message == header->message && decoded->length == header->length, "frame round trip");
  return 0;
}
