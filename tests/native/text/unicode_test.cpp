#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_bytes.h"

namespace sornel::text {
namespace {

using testing::utf8;

TEST(WhiteSpace, TheUnicodeWhiteSpaceProperty) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                            0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t not_white[] = {0x00, 0x08,   0x0E,   0x1F,   0x21,   0x41,   0x84,   0x86,   0x9F,
                                0xA1, 0x180E, 0x200B, 0x200C, 0x2060, 0x3001, 0xFEFF, 0xFFFD, 0x1F600};
  for (const char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (const char32_t c : not_white) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(CodePoints, IteratesEveryLength) {
  const std::string text = utf8(u8"a\u00E9\u4F60\U0001F600");
  std::vector<char32_t> seen;
  std::vector<std::size_t> offsets;
  for (auto it = CodePoints(text).begin(); it != CodePoints(text).end(); ++it) {
    seen.push_back(*it);
    offsets.push_back(it.offset());
  }
  EXPECT_EQ(seen, (std::vector<char32_t>{U'a', 0xE9, 0x4F60, 0x1F600}));
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 6}));

  std::string rebuilt;
  for (const char32_t c : CodePoints(text)) append_code_point(rebuilt, c);
  EXPECT_EQ(rebuilt, text);
}

TEST(CodePoints, MalformedSequencesAreOneReplacementEach) {
  // A cut character at the end must not be read past; a stray byte is one U+FFFD.
  struct Case {
    std::string text;
    std::vector<char32_t> expected;
  };
  const Case cases[] = {
      {"a\xE5\xA5", {U'a', 0xFFFD, 0xFFFD}},
      {"\xF0\x9F\x98", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"\xC3", {0xFFFD}},
      {"\x80" "b", {0xFFFD, U'b'}},
      {"\xE4\xBDx", {0xFFFD, 0xFFFD, U'x'}},
  };
  for (const Case& c : cases) {
    std::vector<char32_t> seen;
    for (const char32_t code_point : CodePoints(c.text)) seen.push_back(code_point);
    EXPECT_EQ(seen, c.expected) << c.text;
  }
}

TEST(AppendCodePoint, NonScalarValuesBecomeReplacement) {
  std::string out;
  append_code_point(out, 0xD800);
  append_code_point(out, 0x110000);
  append_code_point(out, 0x7FF);
  append_code_point(out, 0x10FFFF);
  EXPECT_EQ(out, utf8(u8"\uFFFD\uFFFD\u07FF\U0010FFFF"));
}

TEST(ScalarValues, CountAndTruncate) {
  const std::string text = utf8(u8"第1章😀x");
  EXPECT_EQ(count_scalar_values(""), 0u);
  EXPECT_EQ(count_scalar_values(text), 5u);
  const struct {
    std::size_t count;
    std::string expected;
  } cases[] = {
      {0, ""}, {1, utf8(u8"第")}, {3, utf8(u8"第1章")}, {4, utf8(u8"第1章😀")}, {5, text}, {99, text},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate_to_scalar_values(text, c.count), c.expected) << c.count;
}

TEST(Unicode, ShortenCutsAtACharacterAndMarksTheCut) {
  const std::string text = utf8(u8"第1章😀x");
  const struct {
    std::size_t count;
    std::string expected;
  } cases[] = {
      {99, text},
      {5, text},
      {4, utf8(u8"第1章…")},
      // The cut never splits a four-byte character.
      {3, utf8(u8"第1…")},
      {1, utf8(u8"…")},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten(text, c.count), c.expected) << c.count;
  const std::string huge(3'000'000, 'a');
  const std::string cut = shorten(huge, 300);
  EXPECT_EQ(count_scalar_values(cut), 300u);
  EXPECT_EQ(cut, std::string(299, 'a') + utf8(u8"…"));
}

}  // namespace
}  // namespace sornel::text
