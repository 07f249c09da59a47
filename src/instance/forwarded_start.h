#pragma once
// What a second start hands to the running reader: its working directory and
// its arguments, joined with "|" and ended by a NUL, in one frame that also
// carries the message number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sornel::instance {

inline constexpr std::uint32_t kForwardedStartMessage = 1542;
// A frame body larger than this is not a start anyone sends; it is refused.
inline constexpr std::uint32_t kMaxPayload = 16u << 20;

struct ForwardedStart {
  std::string working_directory;
  std::vector<std::string> arguments;  // the program path first
  // The files to open as the sender found them (absolute, raw bytes), when
  // it sent them in a frame of their own; they stand in for any file named
  // in the arguments.
  std::optional<std::vector<std::string>> paths = std::nullopt;
};

// Directory, "|", the arguments joined with "|", then one NUL. No escaping.
std::string build_payload(std::string_view working_directory, const std::vector<std::string>& arguments);

// Reads up to the first NUL, as UTF-8 with U+FFFD for invalid bytes, and
// splits at every "|": the first piece is the directory.
ForwardedStart split_payload(std::string_view payload);

// The working directory as UTF-8, or "" when it cannot be had or is not
// valid UTF-8.
std::string current_directory_text();

// Frame: message number and payload length (host order, 32 bits each), then
// the payload.
std::string encode_frame(std::uint32_t message, std::string_view payload);

struct FrameHeader {
  std::uint32_t message = 0;
  std::uint32_t length = 0;
};
std::optional<FrameHeader> decode_frame_header(std::string_view eight_bytes);

}  // namespace sornel::instance
