/*
 * Turns a forwarded start into one reader action and brings the main window back. The arguments
 * are scanned for the quit and toggle switches and for file arguments, which are made absolute and
 * canonical against the sender's working directory. A paths list sent alongside replaces those
 * files. handle_second_start then takes exactly one branch, in priority order: quit, open files,
 * toggle, show.
 */
#include "instance/second_start.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "autohide/check.h"

namespace sornel::instance {

void show_main_window(const std::optional<MainWindowRequests>& main_window, const autohide::StateAccess& state) {
  if (!main_window) return;
  // The lock is let go before the window is touched. A broken lock skips
  // the clearing; the window is shown all the same.
  state([](autohide::AutoHideState& s) { s = autohide::reset(s); });
  // The three requests run in the fixed order unminimize, show, focus; an empty function is
  // skipped.
  for (const auto* request : {&main_window->unminimize, &main_window->show, &main_window->focus}) {
    if (*request) (*request)();
  }
}

namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

bool ends_with_txt(std::string_view path) {
  if (path.size() < 4) return false;
  // Only the last four bytes are lowercased, so "a/BOOK.TXT" matches.
  GText tail(g_ascii_strdown(path.data() + path.size() - 4, 4), &g_free);
  return std::string_view(tail.get()) == ".txt";
}

std::optional<std::string> file_argument(const std::string& argument, std::string_view working_directory) {
  // Anything that starts with '-' is treated as a switch, never as a file.
  if (argument.empty() || argument.front() == '-') return std::nullopt;
  std::string path = argument;
  if (argument.rfind("file://", 0) == 0) {
    GText local(g_filename_from_uri(argument.c_str(), nullptr, nullptr), &g_free);
    if (!local) return std::nullopt;
    path = local.get();
  }
  if (!g_path_is_absolute(path.c_str())) {
    if (working_directory.empty()) return std::nullopt;
    const std::string base(working_directory);
    // For example, "book.txt" with working directory "/home/u" becomes "/home/u/book.txt"; ".."
    // parts are resolved textually, not through symlinks.
    GText joined(g_canonicalize_filename(path.c_str(), base.c_str()), &g_free);
    path = joined.get();
  } else {
    GText clean(g_canonicalize_filename(path.c_str(), nullptr), &g_free);
    path = clean.get();
  }
  struct stat info{};
  const bool regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  // A missing "x.txt" passes so that it can be reported; a missing "x.pdf" is dropped.
  if (!regular && !ends_with_txt(path)) return std::nullopt;
  return path;
}

}  // namespace

StartRequest read_start_request(const std::vector<std::string>& arguments, std::string_view working_directory) {
  StartRequest request;
  request.quit = std::any_of(arguments.begin(), arguments.end(),
                             [](const std::string& a) { return a == "--quit-for-update"; });
  // The loop starts at 1 to skip the program path, unlike the quit scan above.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == kToggleSwitch) request.toggle = true;
    if (auto file = file_argument(arguments[i], working_directory)) request.files.push_back(std::move(*file));
  }
  return request;
}

void handle_second_start(const ForwardedStart& start, const SecondStartActions& actions) {
  StartRequest request = read_start_request(start.arguments, start.working_directory);
  // The sender's own list, whole, where it sent one: the arguments split at
  // "|" and repaired to UTF-8 may no longer name its files.
  if (start.paths) request.files = *start.paths;
  if (request.quit) {
    actions.request_quit();
  } else if (!request.files.empty()) {
    actions.open_files(request.files);
    actions.show_main_window();
  } else if (request.toggle) {
    actions.toggle_main_window();
  } else {
    actions.show_main_window();
  }
}

}  // namespace sornel::instance
