/*
 * Tests decode_text, which picks an encoding from a byte-order mark, then from whether the whole
 * input is valid UTF-8, and otherwise falls back to GB18030. It also tests the UTF-16, UTF-8 and
 * GB18030 decoders behind it and the decode entry point that takes a named encoding. Table cases
 * go through run_table, and randomized rounds compare the vector paths with the scalar decoders.
 * Two tests read conformance data under SORNEL_SHARED_DIR and skip when it is absent.
 */
#include "text/decode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "test_bytes.h"
#include "text/gb18030.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace sornel::text {
namespace {

using testing::bytes;
using testing::hex;
using testing::utf8;

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// The UTF-8 form of U+FFFD, the replacement each decoding error yields; expected strings are built
// by concatenating it.
const std::string R = utf8(u8"\uFFFD");

// Accepts any decoder taking a string_view. Failures print input, result and expectation in hex,
// so that NULs, marks and replacements show up.
void run_table(const std::vector<Case>& cases, std::string (*decoder)(std::string_view)) {
  for (const auto& c : cases) {
    const std::string got = decoder(c.input);
    EXPECT_EQ(got, c.expected) << c.name << "\n  input    " << hex(c.input) << "\n  got      " << hex(got)
                               << "\n  expected " << hex(c.expected);
  }
}

// Per these cases, a UTF-8 mark is dropped once, and a second one stays as U+FEFF. After a UTF-16
// mark, a mark that follows it is the one obeyed. One bad byte anywhere, such as the trailing FF
// after the é, sends the whole input to GB18030. "A\0B\0" is valid UTF-8, so unmarked UTF-16
// passes through as bytes.
TEST(DecodeText, ChoosesTheEncodingByMarkThenValidityThenGb18030) {
  run_table(
      {
          {"empty", "", ""},
          {"ASCII", "plain text", "plain text"},
          {"UTF-8 without a mark", utf8(u8"第一章 你好"), utf8(u8"第一章 你好")},
          {"UTF-8 mark dropped", bytes({0xEF, 0xBB, 0xBF}) + utf8(u8"你好"), utf8(u8"你好")},
          {"UTF-8 mark alone", bytes({0xEF, 0xBB, 0xBF}), ""},
          {"only the first UTF-8 mark is dropped", bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x41}),
           utf8(u8"\uFEFFA")},
          {"UTF-8 mark with a GBK body is UTF-8 with replacements",
           bytes({0xEF, 0xBB, 0xBF, 0xC4, 0xE3, 0xBA, 0xC3}), R + R + R},
          {"GBK without a mark", bytes({0xC4, 0xE3, 0xBA, 0xC3}), utf8(u8"你好")},
          {"GBK with ASCII line breaks", bytes({0xB5, 0xDA, 0xD2, 0xBB, 0xD5, 0xC2, 0x0D, 0x0A, 0xC4, 0xE3}),
           utf8(u8"第一章\r\n你")},
          {"UTF-8 cut at the end is not UTF-8, so GB18030", utf8(u8"你好") + bytes({0xE4, 0xBD}),
           utf8(u8"浣犲ソ浣")},
          {"a lone invalid byte sends everything to GB18030", utf8(u8"é") + bytes({0xFF}), utf8(u8"茅") + R},
          {"UTF-16LE mark", bytes({0xFF, 0xFE, 0x41, 0x00}), "A"},
          {"UTF-16BE mark", bytes({0xFE, 0xFF, 0x00, 0x41}), "A"},
          {"UTF-16LE mark then a UTF-16BE mark", bytes({0xFF, 0xFE, 0xFE, 0xFF, 0x00, 0x41}), "A"},
          {"UTF-16LE mark twice", bytes({0xFF, 0xFE, 0xFF, 0xFE, 0x41, 0x00}), "A"},
          {"UTF-16BE mark then a UTF-16LE mark", bytes({0xFE, 0xFF, 0xFF, 0xFE, 0x41, 0x00}), "A"},
          {"UTF-16LE mark then a UTF-8 mark", bytes({0xFF, 0xFE, 0xEF, 0xBB, 0xBF, 0x41}), "A"},
          {"UTF-16LE mark alone", bytes({0xFF, 0xFE}), ""},
          {"UTF-16LE Chinese", bytes({0xFF, 0xFE, 0x60, 0x4F, 0x7D, 0x59}), utf8(u8"你好")},
          {"UTF-16BE Chinese", bytes({0xFE, 0xFF, 0x4F, 0x60, 0x59, 0x7D}), utf8(u8"你好")},
          {"UTF-16LE odd length", bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), "A" + R},
          {"UTF-16BE odd length", bytes({0xFE, 0xFF, 0x00}), R},
          {"UTF-16LE pair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), utf8(u8"😀")},
          {"UTF-16BE pair", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), utf8(u8"😀")},
          {"UTF-16 without a mark is not detected", std::string("A\0B\0", 4), std::string("A\0B\0", 4)},
          {"controls and line breaks stay", std::string("a\0\t\r\n\rb\x01", 8),
           std::string("a\0\t\r\n\rb\x01", 8)},
      },
      decode_text);
}

// The rvalue overload must match the view overload on every route: plain UTF-8, a dropped mark,
// GBK, UTF-16, a mark with an invalid body, and empty input.
TEST(DecodeText, OwnedBufferGivesTheSameText) {
  for (const std::string& input :
       {std::string(utf8(u8"你好")), bytes({0xEF, 0xBB, 0xBF, 0x41}), bytes({0xC4, 0xE3, 0xBA, 0xC3}),
        bytes({0xFF, 0xFE, 0x41, 0x00}), bytes({0xEF, 0xBB, 0xBF, 0xC4, 0xE3}), std::string()}) {
    EXPECT_EQ(decode_text_owned(std::string(input)), decode_text(input)) << hex(input);
  }
}

// A lead surrogate without a trail becomes one replacement, and the unit after it is decoded
// afresh, so 00 D8 41 00 gives R then "A". A dangling lead merged with an odd final byte counts as
// one error.
TEST(Utf16Decoder, UnpairedSurrogatesAndOddBytes) {
  run_table(
      {
          {"lone lead", bytes({0x00, 0xD8}), R},
          {"lone trail", bytes({0x00, 0xDC}), R},
          {"lead then a letter: the letter is kept", bytes({0x00, 0xD8, 0x41, 0x00}), R + "A"},
          {"lead then lead then trail", bytes({0x00, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}), R + utf8(u8"😀")},
          {"swapped pair", bytes({0x00, 0xDC, 0x00, 0xD8}), R + R},
          {"lead and an odd byte at the end are one error", bytes({0x00, 0xD8, 0x41}), R},
          {"highest pair", bytes({0xFF, 0xDB, 0xFF, 0xDF}), utf8(u8"\U0010FFFF")},
          {"U+FFFF and U+E000", bytes({0xFF, 0xFF, 0x00, 0xE0}), utf8(u8"\uFFFF\uE000")},
          {"two-byte UTF-8 range", bytes({0xE9, 0x00, 0xFF, 0x07}), utf8(u8"é\u07FF")},
      },
      decode_utf16le);
  // The big-endian decoder follows the same surrogate rules.
  EXPECT_EQ(decode_utf16be(bytes({0xD8, 0x00, 0x00, 0x41})), R + "A");
  EXPECT_EQ(decode_utf16be(bytes({0xDC, 0x00})), R);
}

// The vector paths against the plain decoder, on text built from runs that
// fill whole 16-unit blocks (ASCII, Chinese) mixed with everything else.
TEST(Utf16Decoder, FastPathsAgreeWithThePlainDecoder) {
  // The ASCII and Chinese pieces are 8 units long; when repeated five times they make 40 units,
  // enough to fill two 16-unit blocks. The other pieces sit on the edges of the UTF-8 length
  // classes (7F/80, 7FF/800), on surrogate boundaries, or are lone surrogates.
  const std::vector<std::vector<unsigned>> pieces = {
      {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48},
      {0x4F60, 0x597D, 0x7B2C, 0x4E00, 0x7AE0, 0x3000, 0xFF0C, 0x3002},
      {0x0D, 0x0A},
      {0xE9},
      {0x7FF, 0x800},
      {0xFFFF},
      {0xD83D, 0xDE00},
      {0xD800},
      {0xDC00},
      {0xD7FF, 0xE000},
      {0x7F, 0x80}};
  // A fixed-seed linear congruential generator makes every run reproduce the same inputs. From 7,
  // the first draw is 52332, so the first round gets 52332 % 24 = 12 pieces.
  std::uint32_t state = 7;
  const auto next = [&] {
    state = state * 1103515245 + 12345;
    return state >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string le;
    std::string be;
    const int count = static_cast<int>(next() % 24);
    for (int k = 0; k < count; ++k) {
      const auto& piece = pieces[next() % pieces.size()];
      // One pick in four repeats its piece five times, which is what produces runs longer than a
      // block.
      const int repeat = (next() % 4 == 0) ? 5 : 1;
      for (int r = 0; r < repeat; ++r) {
        for (const unsigned unit : piece) {
          // Each unit is written in both byte orders, so le and be hold the same text.
          le += static_cast<char>(unit & 0xFF);
          le += static_cast<char>(unit >> 8);
          be += static_cast<char>(unit >> 8);
          be += static_cast<char>(unit & 0xFF);
        }
      }
    }
    // One round in five ends on an odd byte, which must become a trailing replacement on every
    // path.
    if (next() % 5 == 0) {
      le += 'x';
      be += 'x';
    }
    ASSERT_EQ(decode_utf16le(le), detail::decode_utf16le_scalar(le)) << hex(le);
    ASSERT_EQ(decode_utf16be(be), detail::decode_utf16be_scalar(be)) << hex(be);
    // The same units in either byte order must decode identically.
    ASSERT_EQ(decode_utf16le(le), decode_utf16be(be));
  }
}

// web-platform-tests: UTF-16LE inputs with unpaired surrogates and the text
// a replacing TextDecoder gives.
TEST(Utf16Decoder, WebPlatformSurrogateCases) {
  const std::string path =
      std::string(SORNEL_SHARED_DIR) + "/conformance/wpt-encoding/textdecoder-utf16-surrogates.any.js";
  std::ifstream in(path, std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  // A missing file leaves the stream failed after the read, so the test skips rather than reports
  // zero matches.
  if (!in) GTEST_SKIP() << "conformance data not found: " << path;
  const std::string text = source.str();
  const std::regex entry(R"(encoding:\s*'utf-16le',\s*input:\s*\[([^\]]*)\],\s*expected:\s*'([^']*)')");
  int checked = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
    std::string input;
    std::stringstream list((*it)[1].str());
    for (std::string item; std::getline(list, item, ',');)
      input += static_cast<char>(std::stoul(item, nullptr, 16));
    std::string expected;
    const std::string escaped = (*it)[2];
    // Escapes are consumed six characters at a time. Only code points 0 and U+FFFD are turned into
    // bytes here.
    for (std::size_t at = 0; at + 6 <= escaped.size(); at += 6) {
      ASSERT_EQ(escaped.substr(at, 2), "\\u") << escaped;
      const auto c = static_cast<char32_t>(std::stoul(escaped.substr(at + 2, 4), nullptr, 16));
      expected += c == 0 ? std::string(1, '\0') : c == 0xFFFD ? R : "?";
    }
    EXPECT_EQ(decode_utf16le(input), expected) << hex(input);
    // The same inputs behind an FF FE mark must come out identically through decode_text.
    EXPECT_EQ(decode_text(bytes({0xFF, 0xFE}) + input), expected) << hex(input);
    ++checked;
  }
  // Requiring exactly five entries means that a regex that stops matching, or changed data, fails
  // the test instead of passing with nothing checked.
  EXPECT_EQ(checked, 5);
}

// Errors follow the maximal-subpart rule. E2 82 is a valid prefix cut short by 41, so it gives one
// R and then "A". C0, F5, and F0 followed by 80 can never begin a valid sequence, so each of their
// bytes gives its own R.
TEST(Utf8Decoder, OneReplacementPerMaximalInvalidSubpart) {
  run_table(
      {
          {"valid", utf8(u8"a\u00E9\u4F60\U0001F600"), utf8(u8"a\u00E9\u4F60\U0001F600")},
          {"lone continuation", bytes({0x80}), R},
          {"C0 80 overlong", bytes({0xC0, 0x80}), R + R},
          {"E0 80 80 overlong", bytes({0xE0, 0x80, 0x80}), R + R + R},
          {"F0 80 80 overlong", bytes({0xF0, 0x80, 0x80}), R + R + R},
          {"surrogate ED A0 80", bytes({0xED, 0xA0, 0x80}), R + R + R},
          {"above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), R + R + R + R},
          {"F5 lead", bytes({0xF5, 0x80}), R + R},
          {"cut three-byte sequence then ASCII", bytes({0xE2, 0x82, 0x41}), R + "A"},
          {"cut four-byte sequence then ASCII", bytes({0xF1, 0x80, 0x80, 0x41}), R + "A"},
          {"cut at the end", bytes({0x41, 0xE4, 0xBD}), "A" + R},
          {"lead then lead", bytes({0xC3, 0xC3, 0xA9}), R + utf8(u8"é")},
          {"FF FE are invalid bytes here", bytes({0xFF, 0xFE}), R + R},
      },
      decode_utf8);
}

// After an invalid second byte, an ASCII or 7F byte is read again, while FF is consumed with the
// error. When a four-byte sequence fails at its fourth byte, the digit and third byte are read
// again. For example, 81 30 81 20 gives R, "0", then R for 81 20, and finally " ".
TEST(Gb18030Decoder, TwoAndFourByteSequencesAndTheirErrors) {
  run_table(
      {
          {"0x80 is the euro sign", bytes({0x80}), utf8(u8"€")},
          {"two-byte", bytes({0xC4, 0xE3, 0x41, 0xBA, 0xC3}), utf8(u8"你A好")},
          {"two-byte with an ASCII-range trail", bytes({0x81, 0x40}), utf8(u8"丂")},
          {"A3A0 is the ideographic space", bytes({0xA3, 0xA0}), utf8(u8"\u3000")},
          {"A6D9 is a vertical form, not private use", bytes({0xA6, 0xD9}), utf8(u8"\uFE10")},
          {"FE59 is a CJK ideograph, not private use", bytes({0xFE, 0x59}), utf8(u8"\u9FB4")},
          {"first four-byte code", bytes({0x81, 0x30, 0x81, 0x30}), utf8(u8"\u0080")},
          {"four-byte pointer 7457", bytes({0x81, 0x35, 0xF4, 0x37}), utf8(u8"\uE7C7")},
          {"four-byte around pointer 7457", bytes({0x81, 0x35, 0xF4, 0x36, 0x81, 0x35, 0xF4, 0x38}),
           utf8(u8"\u1E3E\u1E40")},
          {"last BMP four-byte code", bytes({0x84, 0x31, 0xA4, 0x39}), utf8(u8"\uFFFF")},
          {"past the BMP codes", bytes({0x84, 0x31, 0xA5, 0x30}), R},
          {"first supplementary code", bytes({0x90, 0x30, 0x81, 0x30}), utf8(u8"\U00010000")},
          {"last supplementary code", bytes({0xE3, 0x32, 0x9A, 0x35}), utf8(u8"\U0010FFFF")},
          {"past the supplementary codes", bytes({0xE3, 0x32, 0x9A, 0x36}), R},
          {"highest four-byte shape", bytes({0xFE, 0x39, 0xFE, 0x39}), R},
          {"FF is never a lead", bytes({0xFF, 0x41}), R + "A"},
          {"lead at the end", bytes({0x41, 0x81}), "A" + R},
          {"lead and digit at the end are one error", bytes({0x81, 0x30}), R},
          {"three bytes at the end are one error", bytes({0x81, 0x30, 0x81}), R},
          {"ASCII second byte is read again", bytes({0x81, 0x20}), R + " "},
          {"7F second byte is read again", bytes({0x81, 0x7F}), R + "\x7F"},
          {"FF second byte is swallowed", bytes({0x81, 0xFF, 0x41}), R + "A"},
          {"bad third byte: the digit is read again", bytes({0x81, 0x30, 0x20}), R + "0 "},
          {"bad third byte that is a lead", bytes({0x81, 0x30, 0x30, 0xC4, 0xE3}), R + utf8(u8"00你")},
          {"bad fourth byte: digit and third are read again", bytes({0x81, 0x30, 0x81, 0x20}),
           R + "0" + R + " "},
          {"bad fourth byte that completes a two-byte code", bytes({0x81, 0x30, 0xC4, 0xE3}),
           R + utf8(u8"0你")},
      },
      decode_gb18030);
}

// Megabytes of output take another road to memory than a few lines: the
// same sequences, errors and a lead cut off at the very end must come out
// the same. The euro sign and errors grow threefold, the worst case.
TEST(Gb18030Decoder, LargeInputDecodesLikeItsPieces) {
  // Each piece's expected output is decoded on its own; the test then checks that the
  // concatenation matches decoding the whole.
  const std::vector<std::string> pieces = {
      bytes({0xC4, 0xE3, 0x41, 0xBA, 0xC3}), bytes({0x80, 0x80, 0x80}), bytes({0x81, 0x30, 0x81, 0x30}),
      bytes({0x90, 0x30, 0x81, 0x30}),       bytes({0xFF, 0xFF, 0x41}), bytes({0x81, 0x20}),
      bytes({0x81, 0x30, 0x20}),             bytes({0x81, 0x30, 0x81, 0x20}), bytes({0xE3, 0x32, 0x9A, 0x36}),
  };
  std::string input;
  std::string expected;
  // Pieces are added until the input reaches 5 MiB (5 << 20 = 5242880 bytes).
  for (std::size_t k = 0; input.size() < (std::size_t{5} << 20); ++k) {
    // Each piece ends on a line break, which no sequence takes in.
    const std::string piece = pieces[k % pieces.size()] + "\n";
    input += piece;
    expected += decode_gb18030(piece);
  }
  // A lone lead byte at the very end becomes one final replacement.
  input += bytes({0x81});
  expected += R;
  // EXPECT_TRUE on == keeps a failure from printing megabytes of text.
  EXPECT_TRUE(decode_gb18030(input) == expected);
  // The lone 0x80 bytes make the input invalid UTF-8, so decode_text must take the GB18030 path
  // and reach the same result.
  EXPECT_TRUE(decode_text(input) == expected);
  EXPECT_TRUE(decode_text_owned(std::string(input)) == expected);
}

// A mark of any kind overrides the requested encoding. Without a mark, the named encoding is used
// as given: 41 00 read as Utf16Le gives "A", and GBK bytes read as Utf8 give two replacements.
TEST(Decode, StandardDecodeHonoursEveryMark) {
  EXPECT_EQ(decode(bytes({0xEF, 0xBB, 0xBF, 0x41}), Encoding::Gb18030), "A");
  EXPECT_EQ(decode(bytes({0xFF, 0xFE, 0x41, 0x00}), Encoding::Utf8), "A");
  EXPECT_EQ(decode(bytes({0xFE, 0xFF, 0x00, 0x41}), Encoding::Utf8), "A");
  EXPECT_EQ(decode(bytes({0x41, 0x00}), Encoding::Utf16Le), "A");
  EXPECT_EQ(decode(bytes({0x00, 0x41}), Encoding::Utf16Be), "A");
  EXPECT_EQ(decode(bytes({0xC4, 0xE3}), Encoding::Gb18030), utf8(u8"你"));
  EXPECT_EQ(decode(bytes({0xC4, 0xE3}), Encoding::Utf8), R + R);
}

// Whatever the input, decode_text gives valid UTF-8: the bridge and the
// extractor rely on it.
TEST(DecodeText, AlwaysGivesValidUtf8) {
  // Runs 20000 random inputs of 0 to 11 bytes, drawn from a fixed set of byte values. Each output
  // is checked with the scalar UTF-8 validator.
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1103515245 + 12345;
    return state >> 16;
  };
  const unsigned char interesting[] = {0x00, 0x30, 0x39, 0x41, 0x7F, 0x80, 0x81, 0x84, 0x90, 0xA3, 0xBF,
                                       0xC2, 0xD8, 0xDC, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xFE, 0xFF};
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    const std::size_t length = next() % 12;
    for (std::size_t i = 0; i < length; ++i)
      input += static_cast<char>(interesting[next() % sizeof interesting]);
    const std::string text = decode_text(input);
    ASSERT_TRUE(detail::is_valid_utf8_scalar(text)) << hex(input) << " -> " << hex(text);
  }
}

}  // namespace
}  // namespace sornel::text
