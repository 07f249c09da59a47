/*
 * Chooses the private folder for the lock file and sockets. The XDG runtime folder is used when it
 * passes the ownership and mode check; otherwise a per-uid folder under the temp folder is checked
 * and tightened to 0700. When that fails, a one-off mkdtemp folder can serve instead.
 */
#include "instance/runtime_dir.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "instance/unix_socket.h"

namespace sornel::instance {

namespace {

bool is_private_folder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  // lstat is used, so a symlink to a directory fails S_ISDIR; any group or other permission bit
  // rejects the folder.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored.
  return (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
}

}  // namespace

Result<std::string> runtime_dir(bool create) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/') {
    if (is_private_folder(xdg)) return std::string(xdg);
  }
  std::string path = temp_folder() + "/sornel-" + std::to_string(::getuid());
  if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("无法创建运行目录：" + os_error_text(errno));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail("无法创建运行目录：" + os_error_text(errno));
  // Someone else's folder, or a link planted in our place, is never used.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return fail("运行目录不属于当前用户：" + path);
  }
  // A mode of 0750 gives 0750 & 077 = 050, which is nonzero, so the folder is reset to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    return fail("无法创建运行目录：" + os_error_text(errno));
  }
  return path;
}

Result<std::string> fresh_private_dir() {
  std::string pattern = temp_folder() + "/sornel-" + std::to_string(::getuid()) + "-XXXXXX";
  // mkdtemp makes it 0700 under a name nobody could have taken first.
  if (::mkdtemp(pattern.data()) == nullptr) return fail("无法创建运行目录：" + os_error_text(errno));
  return pattern;
}

}  // namespace sornel::instance
