/*
 * Pins down the forwarded-start wire format. build_payload joins the working directory and each
 * argument with '|' and ends with a NUL; split_payload reverses that by cutting at every bar up to
 * the first NUL. encode_frame wraps a body in an eight-byte header that decode_frame_header reads
 * back. Bars are never escaped, so an argument holding one arrives split, and these tests fix that
 * as part of the contract.
 */
#include "instance/forwarded_start.h"

#include <gtest/gtest.h>

namespace sornel::instance {
namespace {

using Args = std::vector<std::string>;

TEST(Payload, BuildsDirectoryBarArgumentsAndNul) {
  // 7 bytes of directory, 15 of program, 3 and 1 of arguments, three bars and the NUL make 30.
  EXPECT_EQ(build_payload("/home/u", {"/usr/bin/sornel", "a b", "c"}),
            std::string("/home/u|/usr/bin/sornel|a b|c\0", 30));
  // With no directory and no arguments only the NUL is left; a bar is written before each
  // argument, so none appears here.
  EXPECT_EQ(build_payload("", {}), std::string("\0", 1));
  EXPECT_EQ(build_payload("", {"x|y"}), std::string("|x|y\0", 5)) << "no escaping";
}

TEST(Payload, SplitsAtEveryBar) {
  struct Case {
    const char* name;
    std::string payload;
    std::string directory;
    Args arguments;
  };
  // Each case gives raw bytes and the directory and arguments split_payload must find: the first
  // piece is always the directory, and a payload with no bar has no arguments.
  const std::vector<Case> cases = {
      {"plain", std::string("/w|/bin/sornel|--x\0", 19), "/w", {"/bin/sornel", "--x"}},
      {"bar inside an argument arrives as two", build_payload("/w", {"/bin/sornel", "a|b"}), "/w",
       {"/bin/sornel", "a", "b"}},
      {"no bar: no arguments", std::string("/only\0", 6), "/only", {}},
      {"empty directory", std::string("|p\0", 3), "", {"p"}},
      {"empty pieces are kept", std::string("d||\0", 4), "d", {"", ""}},
      {"stops at the first NUL", std::string("d|a\0|b\0", 7), "d", {"a"}},
      {"missing NUL is tolerated", "d|a", "d", {"a"}},
      {"empty payload", "", "", {}},
      {"Chinese text", build_payload("/书", {"/bin/sornel", "第一章"}), "/书", {"/bin/sornel", "第一章"}},
      {"invalid UTF-8 becomes U+FFFD", std::string("d|a\xff" "b\0", 6), "d", {"a\xEF\xBF\xBD" "b"}},
  };
  for (const auto& c : cases) {
    const ForwardedStart start = split_payload(c.payload);
    EXPECT_EQ(start.working_directory, c.directory) << c.name;
    EXPECT_EQ(start.arguments, c.arguments) << c.name;
  }
}

TEST(Payload, RoundTripsWithoutBars) {
  const Args args = {"/usr/bin/sornel", "--flag=1", "", "带空格 的参数"};
  const ForwardedStart start = split_payload(build_payload("/tmp/dir", args));
  EXPECT_EQ(start.working_directory, "/tmp/dir");
  EXPECT_EQ(start.arguments, args);
}

TEST(Frame, CarriesMessageAndLength) {
  const std::string payload = build_payload("/w", {"p"});
  const std::string frame = encode_frame(kForwardedStartMessage, payload);
  // The header is eight bytes, followed directly by the body.
  ASSERT_EQ(frame.size(), 8 + payload.size());
  const auto header = decode_frame_header(std::string_view(frame).substr(0, 8));
  ASSERT_TRUE(header);
  // kForwardedStartMessage travels as message number 1542.
  EXPECT_EQ(header->message, 1542u);
  EXPECT_EQ(header->length, payload.size());
  EXPECT_EQ(frame.substr(8), payload);
}

TEST(Frame, RefusesShortHeadersAndHugeLengths) {
  // Seven bytes are one short of a header.
  EXPECT_FALSE(decode_frame_header("1234567"));
  // Keeps the four message bytes of a real header and puts a length far above the limit in the
  // other four, so only the length can make decoding fail.
  const std::string huge = encode_frame(kForwardedStartMessage, "").substr(0, 4) + std::string("\xff\xff\xff\x7f", 4);
  EXPECT_FALSE(decode_frame_header(huge));
  // A length of exactly kMaxPayload, written as its in-memory bytes, is still accepted, so the
  // limit is inclusive; message 7 shows the header check ignores the message number.
  const std::string largest = encode_frame(7, std::string()).substr(0, 4) +
                              std::string(reinterpret_cast<const char*>(&kMaxPayload), 4);
  EXPECT_TRUE(decode_frame_header(largest));
}

TEST(CurrentDirectory, IsTheProcessDirectory) {
  // current_directory_text gives an absolute path, so it is never empty.
  const std::string cwd = current_directory_text();
  EXPECT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.front(), '/');
}

}  // namespace
}  // namespace sornel::instance
