/*
 * Packs absolute paths into a body of NUL-terminated entries and unpacks such a body, keeping raw
 * bytes with no UTF-8 check.
 */
#include "instance/open_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace sornel::instance {

namespace {

// A path is usable only when it is non-empty, absolute, and free of NUL, since NUL is the
// separator.
bool usable(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

}  // namespace

std::string build_paths_body(const std::vector<std::string>& paths) {
  std::string body;
  for (const auto& path : paths) {
    // Unusable paths are skipped silently when building a body.
    if (!usable(path)) continue;
    body += path;
    body += '\0';
  }
  return body;
}

std::optional<std::vector<std::string>> split_paths_body(std::string_view body) {
  std::vector<std::string> paths;
  while (!body.empty()) {
    const auto nul = body.find('\0');
    // When reading, a missing final NUL or any unusable entry rejects the whole body. An empty
    // body gives an empty list, which is distinct from nullopt.
    if (nul == std::string_view::npos) return std::nullopt;
    const std::string_view path = body.substr(0, nul);
    if (!usable(path)) return std::nullopt;
    paths.emplace_back(path);
    body.remove_prefix(nul + 1);
  }
  return paths;
}

std::string current_directory_bytes() {
  std::unique_ptr<char, decltype(&free)> cwd(::getcwd(nullptr, 0), &free);
  // Unlike current_directory_text, the bytes are not checked as UTF-8; a failed getcwd gives "".
  return cwd ? std::string(cwd.get()) : std::string();
}

}  // namespace sornel::instance
