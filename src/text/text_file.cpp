#include "text/text_file.h"

#include "text/page_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "text/binary_content.h"
#include "text/decode.h"
#include "text/large_string.h"

namespace sornel::text {
namespace {

constexpr const char* kTooLarge = "文本文件不能超过 20 MB。";

// Reads to the end of the file, at most `limit` + 1 bytes.
// The bytes become the text itself when the file is UTF-8: no second copy.
Result<std::string> read_whole(int fd, std::uint64_t expected_size, std::uint64_t limit) {
  constexpr std::size_t kStep = 1 << 20;
  const std::size_t most = static_cast<std::size_t>(limit) + 1;
  // One byte more than expected: a read that fills it shows the file grew.
  const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(expected_size, limit)) + 1;
  std::string buffer;
  try {
    reserve_large(buffer, first);
    prefault_large(buffer, 0, first);
    buffer.resize(first);
  } catch (const std::bad_alloc&) {
    return fail("无法读取文件：" + os_error_text(ENOMEM));
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == buffer.size()) {
      if (filled >= most) return fail(kTooLarge);
      // Only a file that grew since its size was read comes here.
      try {
        buffer.resize(std::min(buffer.size() + kStep, most));
      } catch (const std::bad_alloc&) {
        return fail("无法读取文件：" + os_error_text(ENOMEM));
      }
    }
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("无法读取文件：" + os_error_text(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return fail(kTooLarge);
  buffer.resize(filled);
  return buffer;
}

bool is_regular_file(const std::string& path, struct stat& info, int& error) {
  // The system would see only the part before a NUL, and that names another file.
  if (path.find('\0') != std::string::npos) {
    error = EINVAL;
    return false;
  }
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  error = 0;
  return S_ISREG(info.st_mode);
}

}  // namespace

std::string file_name_of(const std::string& path) {
  std::string_view rest = path;
  // Trailing separators and "." components do not name anything.
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest == "." || (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.")) {
      rest.remove_suffix(1);
      continue;
    }
    break;
  }
  const std::size_t slash = rest.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "..") return kDefaultBookName;
  return std::string(last);
}

Result<TextFile> read_text_file(const std::string& page_path, bool refuse_binary) {
  // The page's text for the path; the answer keeps it as the page gave it.
  const std::string path = path_from_page(page_path);
  // 1. Metadata, links followed.
  struct stat info {};
  int error = 0;
  if (!is_regular_file(path, info, error)) {
    if (error != 0) return fail("无法打开文件：" + os_error_text(error));
    // 2. Directories, devices, pipes and sockets are not novels.
    return fail("所选路径不是文件。");
  }
  // 3. The size as reported, before opening.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxTextFileSize) return fail(kTooLarge);
  // 4. The whole file.
  auto opened = open_text_file(path);
  if (!opened) return fail(opened.error());
  auto file = read_opened_file(std::move(opened).value(), path, kMaxTextFileSize, refuse_binary);
  if (file) file->path = page_path;
  return file;
}

Result<OpenedFile> open_text_file(const std::string& path, std::uint64_t limit) {
  // NOTE: the path may name something else by now. Non-blocking, so a FIFO
  // opens at once instead of waiting for a writer; never a controlling tty.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return fail("无法读取文件：" + os_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail("无法读取文件：" + os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return fail("所选路径不是文件。");
  if (static_cast<std::uint64_t>(info.st_size) > limit) return fail(kTooLarge);
  return OpenedFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)};
}

Result<TextFile> read_opened_file(OpenedFile file, const std::string& path, std::uint64_t limit,
                                  bool refuse_binary) {
  auto bytes = read_whole(file.fd.get(), file.size, limit);
  if (!bytes) return fail(bytes.error());
  file.fd.reset();
  if (refuse_binary && is_binary_content(*bytes)) return fail(kNotTextFile);
  // 5-7.
  TextFile text_file{path, file_name_of(path), {}};
  try {
    text_file.text = decode_text_owned(std::move(bytes).value());
  } catch (const std::bad_alloc&) {
    return fail("无法读取文件：" + os_error_text(ENOMEM));
  }
  return text_file;
}

std::vector<std::string> existing_files(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const auto& path : paths) {
    struct stat info {};
    int error = 0;
    if (is_regular_file(path_from_page(path), info, error)) kept.push_back(path);
  }
  return kept;
}

nlohmann::ordered_json to_json(const TextFile& file) {
  nlohmann::ordered_json json;
  json["path"] = file.path;
  json["name"] = file.name;
  json["text"] = file.text;
  return json;
}

nlohmann::ordered_json to_json(TextFile&& file) {
  nlohmann::ordered_json json;
  json["path"] = std::move(file.path);
  json["name"] = std::move(file.name);
  json["text"] = std::move(file.text);
  return json;
}

}  // namespace sornel::text
