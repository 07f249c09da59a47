// The generated gb18030 tables against the Encoding Standard's published
// index files, pointer by pointer.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "test_bytes.h"
#include "text/gb18030.h"

namespace sornel::text {
namespace {

// "pointer<TAB>0xCODE ..." lines; '#' lines are comments.
std::map<std::uint32_t, char32_t> read_index(const std::string& name) {
  // A missing file reads as an empty map, which the callers treat as a reason to skip.
  std::map<std::uint32_t, char32_t> index;
  std::ifstream in(std::string(SORNEL_SHARED_DIR) + "/conformance/whatwg-encoding/" + name);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::uint32_t pointer = 0;
    std::string code_point;
    // Lines that do not yield both a pointer and a code point are ignored; the code point is
    // parsed as hex.
    if (fields >> pointer >> code_point)
      index[pointer] = static_cast<char32_t>(std::stoul(code_point, nullptr, 16));
  }
  return index;
}

TEST(Gb18030Index, EveryTwoBytePointerMatchesThePublishedIndex) {
  const auto expected = read_index("index-gb18030.txt");
  if (expected.empty()) GTEST_SKIP() << "conformance data not found under " << SORNEL_SHARED_DIR;
  // The published index must have an entry for each pointer below kGb18030IndexSize.
  ASSERT_EQ(expected.size(), kGb18030IndexSize);
  for (std::uint32_t pointer = 0; pointer < kGb18030IndexSize; ++pointer) {
    const auto found = expected.find(pointer);
    const auto got = index_gb18030_code_point(pointer);
    // A pointer absent from the file must have no code point in the generated table either.
    if (found == expected.end()) {
      EXPECT_FALSE(got) << "pointer " << pointer;
    } else {
      ASSERT_TRUE(got) << "pointer " << pointer;
      EXPECT_EQ(*got, found->second) << "pointer " << pointer;
    }
  }
  // One past the end must yield nothing rather than read beyond the table.
  EXPECT_FALSE(index_gb18030_code_point(kGb18030IndexSize));
}

// The decoder reaches the same table: every lead and trail byte pair.
TEST(Gb18030Index, DecoderUsesTheIndexForEveryTwoByteCode) {
  const auto expected = read_index("index-gb18030.txt");
  if (expected.empty()) GTEST_SKIP() << "conformance data not found under " << SORNEL_SHARED_DIR;
  for (const auto& [pointer, code_point] : expected) {
    // Each lead byte covers 190 pointers, and trail bytes skip 0x7F. For example, pointer 62 gives
    // trail 0x7E, pointer 63 gives 0x80, and pointer 190 gives lead 0x82 with trail 0x40.
    const unsigned trail = pointer % 190;
    const std::string input = testing::bytes({0x81 + pointer / 190, trail + (trail < 0x3F ? 0x40u : 0x41u)});
    std::string want;
    // UTF-8 of a BMP code point.
    if (code_point < 0x800) {
      want = testing::bytes({0xC0 | (code_point >> 6), 0x80 | (code_point & 0x3F)});
    } else {
      want = testing::bytes(
          {0xE0 | (code_point >> 12), 0x80 | ((code_point >> 6) & 0x3F), 0x80 | (code_point & 0x3F)});
    }
    ASSERT_EQ(decode_gb18030(input), want) << "pointer " << pointer;
  }
}

TEST(Gb18030Index, EveryFourBytePointerMatchesThePublishedRanges) {
  const auto ranges = read_index("index-gb18030-ranges.txt");
  if (ranges.empty()) GTEST_SKIP() << "conformance data not found under " << SORNEL_SHARED_DIR;
  // Each published entry, as the standard looks it up.
  for (const auto& [pointer, code_point] : ranges) {
    const auto got = index_gb18030_ranges_code_point(pointer);
    ASSERT_TRUE(got) << "pointer " << pointer;
    EXPECT_EQ(*got, code_point) << "pointer " << pointer;
  }
  // And every BMP pointer in between: the last entry at or before it, plus
  // the distance; 7457 the standard answers itself.
  for (std::uint32_t pointer = 0; pointer <= 39419; ++pointer) {
    // upper_bound finds the first entry above the pointer, so the entry before it is the last one
    // at or below it. Pointer 0 has an entry of its own, so prev is always valid.
    const auto entry = std::prev(ranges.upper_bound(pointer));
    const char32_t want = pointer == 7457 ? 0xE7C7 : entry->second + (pointer - entry->first);
    const auto got = index_gb18030_ranges_code_point(pointer);
    ASSERT_TRUE(got) << "pointer " << pointer;
    ASSERT_EQ(*got, want) << "pointer " << pointer;
  }
}

TEST(Gb18030Index, FourBytePointersOutsideTheRangesHaveNoCodePoint) {
  // 39420 is the first pointer after the BMP ranges. The supplementary pointers run from 189000
  // (U+10000) to 1237575 (U+10FFFF), and the pointers on either side of that run have no code
  // point.
  for (const std::uint32_t pointer : {39420u, 100000u, 188999u, 1237576u, 1587599u}) {
    EXPECT_FALSE(index_gb18030_ranges_code_point(pointer)) << pointer;
  }
  EXPECT_EQ(index_gb18030_ranges_code_point(189000), char32_t{0x10000});
  EXPECT_EQ(index_gb18030_ranges_code_point(1237575), char32_t{0x10FFFF});
}

}  // namespace
}  // namespace sornel::text
