/*
 * Builds and reads the payload and frame that a second start sends. build_payload joins the
 * directory and arguments with "|" and adds a final NUL. split_payload undoes this after cutting
 * at the NUL and repairing invalid UTF-8. encode_frame and decode_frame_header write and read the
 * 8-byte header in host byte order.
 */
#include "instance/forwarded_start.h"

#include <glib.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace sornel::instance {

std::string build_payload(std::string_view working_directory, const std::vector<std::string>& arguments) {
  std::string payload(working_directory);
  for (const auto& argument : arguments) {
    payload += '|';
    payload += argument;
  }
  // The NUL is part of the payload, so it counts in the frame length.
  payload += '\0';
  return payload;
}

ForwardedStart split_payload(std::string_view payload) {
  const auto nul = payload.find('\0');
  // Bytes after the first NUL are dropped; a payload with no NUL is read whole.
  if (nul != std::string_view::npos) payload = payload.substr(0, nul);
  std::unique_ptr<gchar, decltype(&g_free)> valid(
      g_utf8_make_valid(payload.data(), static_cast<gssize>(payload.size())), &g_free);
  const std::string_view text(valid.get());

  ForwardedStart start;
  std::size_t begin = 0;
  bool first = true;
  // Every "|" starts a new piece, so an argument containing "|" comes back as two. "dir||" gives
  // two empty arguments, and an empty payload gives an empty directory and no arguments.
  for (;;) {
    const auto bar = text.find('|', begin);
    const std::string piece(text.substr(begin, bar == std::string_view::npos ? std::string_view::npos : bar - begin));
    if (first) {
      start.working_directory = piece;
      first = false;
    } else {
      start.arguments.push_back(piece);
    }
    if (bar == std::string_view::npos) break;
    begin = bar + 1;
  }
  return start;
}

std::string current_directory_text() {
  std::unique_ptr<char, decltype(&free)> cwd(::getcwd(nullptr, 0), &free);
  if (!cwd) return "";
  // A directory that is not valid UTF-8 yields "" rather than repaired text.
  if (!g_utf8_validate(cwd.get(), -1, nullptr)) return "";
  return cwd.get();
}

std::string encode_frame(std::uint32_t message, std::string_view payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame(8, '\0');
  // memcpy copies the native byte layout, which gives the host order stated in the header; both
  // ends must share that byte order.
  std::memcpy(frame.data(), &message, 4);
  std::memcpy(frame.data() + 4, &length, 4);
  frame.append(payload);
  return frame;
}

std::optional<FrameHeader> decode_frame_header(std::string_view eight_bytes) {
  if (eight_bytes.size() != 8) return std::nullopt;
  FrameHeader header;
  std::memcpy(&header.message, eight_bytes.data(), 4);
  std::memcpy(&header.length, eight_bytes.data() + 4, 4);
  // A length above kMaxPayload (16 MiB) refuses the whole header; the message number is not
  // checked here.
  if (header.length > kMaxPayload) return std::nullopt;
  return header;
}

}  // namespace sornel::instance
