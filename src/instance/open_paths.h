#pragma once
// The files a second start asks the running reader to open, sent as a frame
// of their own before the forwarded start: the payload joins arguments with
// "|" and repairs UTF-8, so a path holding "|" or bytes that are not UTF-8
// could not come through it whole. Here each path is absolute, kept as raw
// bytes and ended by a NUL, which no path can hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sornel::instance {

inline constexpr std::uint32_t kOpenPathsMessage = 1543;
// The reader's answer to the paths frame: "go on, send the start". A reader
// that knows no such frame answers 1 (handled) and ends the connection.
inline constexpr char kPathsTaken = 2;

// Every path followed by one NUL; a path that is empty, not absolute or
// holds a NUL is left out (none can name a file).
std::string build_paths_body(const std::vector<std::string>& paths);

// The paths, in order; none when the body is not such a list (a piece not
// ended by a NUL, an empty or relative path).
std::optional<std::vector<std::string>> split_paths_body(std::string_view body);

// The working directory's bytes as they are, or "" when it cannot be had.
std::string current_directory_bytes();

}  // namespace sornel::instance
