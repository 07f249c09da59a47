#include "text/utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "test_bytes.h"
#include "text/utf16.h"

namespace sornel::text {
namespace {

using testing::bytes;
using testing::hex;
using testing::utf8;

// Three independent answers: the scalar validator, the AVX2 validator (when
// the CPU has it) and the replacing decoder, which changes exactly the
// inputs that are not valid.
void expect_agreement(const std::string& input) {
  const bool reference = decode_utf8(input) == input;
  ASSERT_EQ(detail::is_valid_utf8_scalar(input), reference) << "scalar: " << hex(input);
  if (detail::cpu_has_avx2()) {
    ASSERT_EQ(detail::is_valid_utf8_avx2(input), reference) << "avx2: " << hex(input);
  }
  ASSERT_EQ(is_valid_utf8(input), reference) << hex(input);
}

TEST(Utf8Validation, Table) {
  const struct {
    std::string input;
    bool valid;
  } cases[] = {
      {"", true},
      {"ascii only", true},
      {utf8(u8"\u0080\u07FF\u0800\uD7FF\uE000\uFFFF\U00010000\U0010FFFF"), true},
      {bytes({0xEF, 0xBB, 0xBF}), true},
      {bytes({0xC2}), false},
      {bytes({0xC1, 0xBF}), false},
      {bytes({0xE0, 0x9F, 0xBF}), false},
      {bytes({0xED, 0xA0, 0x80}), false},
      {bytes({0xED, 0x9F, 0xBF}), true},
      {bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},
      {bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
      {bytes({0xF4, 0x90, 0x80, 0x80}), false},
      {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false},
      {bytes({0xC4, 0xE3, 0xBA, 0xC3}), false},
      {bytes({0x80}), false},
      {bytes({0xE4, 0xBD, 0xA0, 0xA0}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::is_valid_utf8_scalar(c.input), c.valid) << hex(c.input);
    if (detail::cpu_has_avx2()) {
      EXPECT_EQ(detail::is_valid_utf8_avx2(c.input), c.valid) << hex(c.input);
    }
    expect_agreement(c.input);
  }
}

// Every sequence of up to four bytes drawn from the bytes at the edges of
// the rules, placed at the start, across the 32-byte block boundary and at
// the end of the input.
TEST(Utf8Validation, BoundaryBytesInEveryPosition) {
  const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const std::size_t k = sizeof edges;
  for (std::size_t length = 1; length <= 4; ++length) {
    std::size_t total = 1;
    for (std::size_t i = 0; i < length; ++i) total *= k;
    for (std::size_t index = 0; index < total; ++index) {
      std::string sequence;
      for (std::size_t i = 0, rest = index; i < length; ++i, rest /= k)
        sequence += static_cast<char>(edges[rest % k]);
      expect_agreement(sequence);
      expect_agreement(std::string(30, 'a') + sequence + std::string(30, 'b'));
      expect_agreement(utf8(u8"汉字汉字汉字汉字汉字") + sequence);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// Valid Chinese text with damage at every offset, in long inputs, so that
// errors fall into every lane and block of the vector code.
TEST(Utf8Validation, DamageAnywhereInLongText) {
  std::string text;
  while (text.size() < 300) text += utf8(u8"第一章　风起\r\n他说：“你好，world！”😀\n");
  expect_agreement(text);
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const unsigned char byte : {0x80, 0xC0, 0xE4, 0xF0, 0xFF, 0x41}) {
      std::string damaged = text;
      damaged[at] = static_cast<char>(byte);
      expect_agreement(damaged);
    }
    expect_agreement(text.substr(0, at));
    expect_agreement(text.substr(at));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Utf8Validation, AsciiBlockAfterACompleteSequenceDoesNotHideALaterError) {
  // A continuation byte right after 32 ASCII bytes must not be taken as the
  // tail of the sequence that ended before them.
  std::string input =
      std::string(29, 'a') + utf8(u8"中") + std::string(32, 'b') + bytes({0x80}) + std::string(40, 'c');
  expect_agreement(input);
  EXPECT_FALSE(is_valid_utf8(input));
  input =
      std::string(29, 'a') + utf8(u8"中") + std::string(32, 'b') + bytes({0xA0, 0x80}) + std::string(40, 'c');
  EXPECT_FALSE(is_valid_utf8(input));
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return in ? content.str() : std::string();
}

// web-platform-tests: every input that a fatal TextDecoder must refuse.
TEST(Utf8Validation, WebPlatformFatalCases) {
  const std::string path =
      std::string(SORNEL_SHARED_DIR) + "/conformance/wpt-encoding/textdecoder-fatal.any.js";
  const std::string source = read_file(path);
  if (source.empty()) GTEST_SKIP() << "conformance data not found: " << path;
  const std::regex entry(R"(encoding:\s*'([^']+)',\s*input:\s*\[([^\]]*)\])");
  int checked = 0;
  for (std::sregex_iterator it(source.begin(), source.end(), entry), end; it != end; ++it) {
    std::string input;
    std::stringstream list((*it)[2].str());
    for (std::string item; std::getline(list, item, ',');)
      input += static_cast<char>(std::stoul(item, nullptr, 16));
    const std::string encoding = (*it)[1];
    if (encoding == "utf-8") {
      expect_agreement(input);
      EXPECT_FALSE(is_valid_utf8(input)) << hex(input);
    } else {
      ASSERT_EQ(encoding, "utf-16le");
      EXPECT_EQ(decode_utf16le(input), utf8(u8"\uFFFD")) << hex(input);
    }
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

}  // namespace
}  // namespace sornel::text
