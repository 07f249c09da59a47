/*
 * Tests how runtime_dir picks the folder for the instance files. XDG_RUNTIME_DIR is used when it
 * is a private folder; otherwise it falls back to TMPDIR/sornel-<uid>. With create true,
 * runtime_dir makes or tightens that folder to 0700, and it refuses it when it is a symbolic link.
 * fresh_private_dir gives a new private folder with a distinct name beside the usual one.
 * ScopedEnv sets the variables each test needs and restores them afterwards.
 */
#include "instance/runtime_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "temp_dir.h"

namespace sornel::instance {
namespace {

using testing::TempDir;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Remembers the old value, if any, before setting the variable, or unsetting it for nullopt.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Kept as a pointer, so the name passed in must outlive the object; every use here passes a
  // string literal.
  const char* name_;
  // Empty when the variable was unset at construction, so the destructor unsets it again rather
  // than setting it to an empty string.
  std::optional<std::string> old_;
};

// Permission bits of the path itself: lstat does not follow a link, and if lstat fails the zeroed
// stat gives 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(RuntimeDir, UsesAPrivateXdgRuntimeDir) {
  TempDir xdg;
  ::chmod(xdg.path().c_str(), 0700);
  ScopedEnv env("XDG_RUNTIME_DIR", xdg.path());
  // A private XDG_RUNTIME_DIR is returned exactly as given.
  auto dir = runtime_dir(true);
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, xdg.path());
}

TEST(RuntimeDir, FallsBackToAPrivateFolderUnderTmp) {
  TempDir tmp;
  TempDir open_xdg;
  ::chmod(open_xdg.path().c_str(), 0755);
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  // For example, TMPDIR=/tmp/x and uid 1000 give /tmp/x/sornel-1000.
  const std::string expected = tmp.path() + "/sornel-" + std::to_string(::getuid());
  // Unset, open (0755), relative and missing values must all fall back to the same folder; the
  // ScopedEnv inside the loop restores the variable after each one.
  for (std::optional<std::string> xdg : {std::optional<std::string>(), std::optional<std::string>(open_xdg.path()),
                                         std::optional<std::string>("relative/dir"),
                                         std::optional<std::string>("/no/such/folder")}) {
    ScopedEnv env("XDG_RUNTIME_DIR", xdg);
    auto dir = runtime_dir(true);
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, expected) << xdg.value_or("(unset)");
    // The folder is made private whichever case led to it.
    EXPECT_EQ(mode_of(expected), 0700u);
  }
}

TEST(RuntimeDir, WithoutCreateAMissingFolderIsNotMade) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  // With create false a missing folder is a failure, and nothing is left on disk.
  EXPECT_FALSE(runtime_dir(false));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() + "/sornel-" + std::to_string(::getuid())));
}

TEST(RuntimeDir, TightensAnOpenFolderOfOurOwn) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const std::string path = tmp.path() + "/sornel-" + std::to_string(::getuid());
  ::mkdir(path.c_str(), 0777);
  ::chmod(path.c_str(), 0777);
  // An existing folder at that name with mode 0777 is accepted and narrowed to 0700.
  ASSERT_TRUE(runtime_dir(true));
  EXPECT_EQ(mode_of(path), 0700u);
}

TEST(RuntimeDir, RefusesALinkInItsPlace) {
  TempDir tmp;
  TempDir elsewhere;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const std::string path = tmp.path() + "/sornel-" + std::to_string(::getuid());
  // A link at the usual name is refused whether or not create is asked for.
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), path.c_str()), 0);
  EXPECT_FALSE(runtime_dir(true));
  EXPECT_FALSE(runtime_dir(false));
}

TEST(RuntimeDir, AFreshPrivateFolderWhenTheUsualOneIsTaken) {
  TempDir tmp;
  TempDir elsewhere;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  ScopedEnv env("XDG_RUNTIME_DIR", std::nullopt);
  const std::string usual = tmp.path() + "/sornel-" + std::to_string(::getuid());
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), usual.c_str()), 0);
  // Confirms the usual folder cannot be used before asking for fresh ones.
  ASSERT_FALSE(runtime_dir(true));
  auto first = fresh_private_dir();
  auto second = fresh_private_dir();
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(*first, *second);
  for (const auto& dir : {*first, *second}) {
    // rfind at position 0 tests for a prefix: each fresh folder is named the usual path, a '-' and
    // more.
    EXPECT_EQ(dir.rfind(usual + "-", 0), 0u) << dir;
    struct stat st {};
    // lstat confirms a real directory owned by this user, not a link to one.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(mode_of(dir), 0700u);
  }
}

TEST(RuntimeDir, NoFreshFolderWhereNothingCanBeMade) {
  // No folder can be made under /proc/self, so fresh_private_dir must fail.
  ScopedEnv tmpdir("TMPDIR", "/proc/self");
  auto dir = fresh_private_dir();
  ASSERT_FALSE(dir);
  // Only the start of the error message is fixed; it is checked as a prefix.
  EXPECT_EQ(dir.error().rfind("无法创建运行目录：", 0), 0u) << dir.error();
}

}  // namespace
}  // namespace sornel::instance
