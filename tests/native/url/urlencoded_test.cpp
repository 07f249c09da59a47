/*
 * Checks form-urlencoded parsing and serialization against fixed tables and a round trip, then
 * checks how percent-decoding and UTF-8 decoding treat malformed input.
 */
#include "url/urlencoded.h"

#include <gtest/gtest.h>

#include "url/percent_encoding.h"

namespace sornel::url {
namespace {

// Empty pieces between ampersands are dropped, only the first equals sign splits, plus means space
// while %2B stays a plus, malformed escapes are kept as written, and invalid bytes become U+FFFD.
TEST(Urlencoded, Parse) {
  const struct {
    const char* input;
    NameValueList tuples;
  } cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"&&a&=x&", {{"a", ""}, {"", "x"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"q=%E5%B0%8F%E8%AF%B4+x", {{"q", "小说 x"}}},
      {"a+b=%2B%20", {{"a b", "+ "}}},
      {"bad=%zz%4", {{"bad", "%zz%4"}}},
      {"bytes=%FF%C3", {{"bytes", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
      {"id=1&id=2", {{"id", "1"}, {"id", "2"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_urlencoded(c.input), c.tuples) << c.input;
  }
}

TEST(Urlencoded, Serialize) {
  EXPECT_EQ(serialize_urlencoded({}), "");
  EXPECT_EQ(serialize_urlencoded({{"id", "7"}}), "id=7");
  // A space becomes plus and a literal plus is escaped, so parsing cannot confuse the two; an
  // empty pair still writes its equals sign.
  EXPECT_EQ(serialize_urlencoded({{"a b", "x+y"}, {"", ""}}), "a+b=x%2By&=");
  EXPECT_EQ(serialize_urlencoded({{"q", "小说"}}), "q=%E5%B0%8F%E8%AF%B4");
  EXPECT_EQ(serialize_urlencoded({{"k", "*-._~!'()"}}), "k=*-._%7E%21%27%28%29");
  // A byte that is not valid UTF-8 is replaced by U+FFFD before encoding, so it comes out as the
  // three escaped bytes of that character.
  EXPECT_EQ(serialize_urlencoded({{"k", "\xFF"}}), "k=%EF%BF%BD");
}

TEST(Urlencoded, RoundTripsEveryByte) {
  std::string all;
  // Every ASCII byte from 1 to 0x7F, plus one three-byte character, used as both name and value.
  for (int b = 1; b < 0x80; ++b) all += static_cast<char>(b);
  all += "中";
  const NameValueList tuples = {{all, all}};
  EXPECT_EQ(parse_urlencoded(serialize_urlencoded(tuples)), tuples);
}

TEST(PercentEncoding, DecodeLeavesMalformedEscapes) {
  EXPECT_EQ(percent_decode("%41%4a%4A%"), "AJJ%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  // %g1 is not an escape and stays; the lone percent sign after it is kept, and the %41 that
  // follows still decodes.
  EXPECT_EQ(percent_decode("%g1%%41"), "%g1%A");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

TEST(PercentEncoding, Utf8Decoding) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"abc", "abc"},
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"\xE4\xB8", "\xEF\xBF\xBD"},  // truncated: one replacement
      {"\xE4\xB8x", "\xEF\xBF\xBDx"},
      {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_decode_without_bom(c.bytes), c.text) << c.bytes;
    // A byte string counts as valid exactly when decoding returns it unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), std::string(c.bytes) == c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace sornel::url
