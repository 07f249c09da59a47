/*
 * Tests the paths frame body. build_paths_body writes each absolute path followed by a NUL, and
 * split_paths_body turns such a body back into the list or refuses it. Unlike the forwarded-start
 * payload, nothing is cut at bars or replaced for not being UTF-8, so every kept path round-trips
 * byte for byte.
 */
#include "instance/open_paths.h"

#include <gtest/gtest.h>

#include "instance/forwarded_start.h"

namespace sornel::instance {
namespace {

using Paths = std::vector<std::string>;

// What the payload would make of them, and what the paths frame keeps.
TEST(OpenPaths, KeepEveryByteThePayloadWouldBreak) {
  // Bars inside names, a path ending in a bar, bytes that are not UTF-8 and the empty list must
  // all come back unchanged.
  const std::vector<Paths> cases = {
      {"/books/a|b.txt"},
      {"/fold|er/rel.txt", "/second.txt"},
      {std::string("/books/\xb6\xc1\xa3.txt"), std::string("/\xff\xfe")},
      {"/书/第一卷 上.txt", "/ends with a bar|"},
      {},
  };
  for (const auto& paths : cases) {
    EXPECT_EQ(split_paths_body(build_paths_body(paths)), paths) << ::testing::PrintToString(paths);
  }
  // The same paths through the payload come out changed: that is why they travel apart.
  const ForwardedStart through_payload = split_payload(build_payload("/w", {"/books/a|b.txt", "/\xff.txt"}));
  EXPECT_NE(through_payload.arguments, (Paths{"/books/a|b.txt", "/\xff.txt"}));
}

TEST(OpenPaths, PathsThatNameNothingAreLeftOut) {
  // The empty, relative and NUL-holding paths are dropped without failing the list; only "/ok.txt"
  // and its terminator remain, 8 bytes.
  EXPECT_EQ(build_paths_body({"", "relative.txt", std::string("/a\0b", 4), "/ok.txt"}), std::string("/ok.txt\0", 8));
}

TEST(OpenPaths, ABodyThatIsNotAListIsRefused) {
  struct Case {
    const char* name;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"last path not ended", std::string("/a\0/b", 5)},
      {"empty path", std::string("/a\0\0", 4)},
      {"relative path", std::string("a.txt\0", 6)},
      {"only a NUL", std::string("\0", 1)},
  };
  // Each body breaks a rule of the format: every path must be absolute, non-empty and
  // NUL-terminated.
  for (const auto& c : cases) EXPECT_FALSE(split_paths_body(c.body)) << c.name;
  EXPECT_EQ(split_paths_body(""), Paths{}) << "no files is a list too";
}

TEST(OpenPaths, TheDirectoryAsItsBytes) {
  // current_directory_bytes gives the directory as raw bytes, still absolute.
  const std::string cwd = current_directory_bytes();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.front(), '/');
}

}  // namespace
}  // namespace sornel::instance
