/*
 * Tests the ZIP container under the EPUB reader. It opens archives from memory or from a file,
 * refuses input that is no EPUB, stops decompression bombs and entries whose headers misstate
 * their size, and keeps one damaged entry from spoiling the others. Several tests patch fields of
 * the local headers and central directory records in place, at the fixed offsets the ZIP format
 * defines, and then expect specific error constants. The last test checks the byte sniffing that
 * tells text from binary content.
 */
#include "epub/container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include "epub/epub_book.h"
#include "epub_writer.h"
#include "text/binary_content.h"

namespace sornel::epub {
namespace {

using testing::EpubWriter;

// Writes into gtest's temporary directory and returns the full path, for the calls that take a
// file name.
std::string write_file(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string opf_with_one_chapter() {
  return testing::package_document({{"c1", "c1.xhtml"}}, {"c1"});
}

TEST(Container, ReadsEntriesAndRefusesWhatIsNoEpub) {
  const std::string good = EpubWriter().add("OEBPS/content.opf", opf_with_one_chapter()).add("OEBPS/c1.xhtml", "x").bytes();
  auto container = Container::open_memory(good);
  ASSERT_TRUE(container) << container.error();
  EXPECT_TRUE(container->has("OEBPS/c1.xhtml"));
  // Lookup is by the exact stored name, so a path that climbs out with .. finds nothing.
  EXPECT_FALSE(container->has("../OEBPS/c1.xhtml"));
  EXPECT_EQ(container->read("OEBPS/c1.xhtml").value(), "x");
  EXPECT_FALSE(container->read("OEBPS/none.xhtml"));

  const struct {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no mimetype entry", EpubWriter("").add("a.txt", "hello").bytes(), kNotText},
      {"another media type", EpubWriter("application/zip").bytes(), kNotText},
      {"not a zip", "PK\x03\x04 but nothing more", kNotText},
      {"nothing", "", kNotText},
  };
  // All four refusals give kNotText, whether the mimetype entry is missing, names another type, or
  // the bytes hold no complete zip.
  for (const auto& c : cases) {
    auto refused = Container::open_memory(c.bytes);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(), c.error) << c.what;
  }
}

TEST(Container, BombsAndLiesStopBeforeTheyInflate) {
  // 10 MB of one byte compresses about a thousandfold.
  const std::string bomb = EpubWriter().add("OEBPS/zeros.xhtml", std::string(10 << 20, '\0')).bytes();
  // The bomb is refused when the container opens, before any entry is read.
  auto refused = Container::open_memory(bomb);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kTooLargeOrBroken);

  // An entry whose headers claim fewer bytes than its data holds.
  std::string lying = EpubWriter().add("OEBPS/c1.xhtml", std::string(5000, 'a') + std::string(3000, 'b')).bytes();
  // Patches the uncompressed size wherever it reads 8000, the 5000 plus 3000 bytes of c1, down to
  // 100. That field sits at offset 22 of a local header and at offset 24 of a central record.
  // Other entries have other sizes and stay as they were.
  for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
    for (std::size_t at = lying.find(signature); at != std::string::npos; at = lying.find(signature, at + 4)) {
      const std::size_t size_at = at + (signature[2] == 3 ? 22 : 24);
      std::uint32_t size;
      std::memcpy(&size, lying.data() + size_at, 4);
      if (size != 8000) continue;
      const std::uint32_t smaller = 100;
      std::memcpy(lying.data() + size_at, &smaller, 4);
    }
  }
  // Opening still succeeds because the sizes look plausible; only inflating c1 finds more data
  // than claimed.
  auto container = Container::open_memory(lying);
  ASSERT_TRUE(container) << container.error();
  auto read = container->read("OEBPS/c1.xhtml");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), kTooLargeOrBroken);
}

std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
  // Reads a little-endian 16-bit value, the byte order ZIP uses.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Where the entry's local header and its central directory record start.
std::pair<std::size_t, std::size_t> headers_of(const std::string& zip, std::string_view name) {
  std::size_t local = std::string::npos;
  std::size_t central = std::string::npos;
  // A local header keeps its name length at offset 26 and the name from offset 30; a central
  // record keeps them at 28 and 46. A later match overwrites an earlier one, and npos remains when
  // nothing matches.
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    if (std::string_view(zip).substr(at + 30, u16_at(zip, at + 26)) == name) local = at;
  }
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    if (std::string_view(zip).substr(at + 46, u16_at(zip, at + 28)) == name) central = at;
  }
  return {local, central};
}

TEST(Container, DamagedEntryFailsAloneAndTheOthersStillRead) {
  std::string chapter;
  // 400 paragraphs make the chapter large enough to be deflated, which the method check below
  // asserts.
  for (int i = 0; i < 400; ++i) chapter += "<p>第" + std::to_string(i) + "段，山风吹过石谷。</p>\n";
  const std::string whole = EpubWriter().add("OEBPS/c1.xhtml", chapter).add("OEBPS/c2.xhtml", "<p>第二章</p>").bytes();
  const auto headers = headers_of(whole, "OEBPS/c1.xhtml");
  const std::size_t local = headers.first;
  const std::size_t central = headers.second;
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  ASSERT_EQ(u16_at(whole, local + 8), 8) << "the entry is deflated";
  // The entry data begins after the 30-byte fixed header, the name and the extra field.
  const std::size_t data = local + 30 + u16_at(whole, local + 26) + u16_at(whole, local + 28);
  // The same 32 bits in the local header and in the central directory.
  auto set_both = [&](std::string zip, std::size_t local_field, std::size_t central_field, std::uint32_t value) {
    std::memcpy(zip.data() + local + local_field, &value, 4);
    std::memcpy(zip.data() + central + central_field, &value, 4);
    return zip;
  };
  std::uint32_t crc;
  // The stored CRC-32 comes from offset 16 of the central record; XOR with 0x10 flips one bit of
  // it.
  std::memcpy(&crc, whole.data() + central + 16, 4);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"checksum of other data", set_both(whole, 14, 16, crc ^ 0x10u)},
      // A block of the reserved type: no inflater reads past it.
      {"broken deflate stream", [&] {
         std::string zip = whole;
         zip[data] = '\x07';
         return zip;
       }()},
      {"a stream cut short of its stated size", set_both(whole, 22, 24, static_cast<std::uint32_t>(chapter.size() + 40))},
      {"a stream that runs past its stated size", set_both(whole, 22, 24, static_cast<std::uint32_t>(chapter.size() - 1))},
  };
  // Each damaged copy must open, fail only c1 with kTooLargeOrBroken, and leave c2 readable.
  for (const auto& c : cases) {
    auto container = Container::open_memory(c.bytes);
    ASSERT_TRUE(container) << c.what << ": " << container.error();
    auto read = container->read("OEBPS/c1.xhtml");
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), kTooLargeOrBroken) << c.what;
    EXPECT_EQ(container->read("OEBPS/c2.xhtml").value(), "<p>第二章</p>") << c.what;
  }
  auto intact = Container::open_memory(whole);
  ASSERT_TRUE(intact);
  EXPECT_EQ(intact->read("OEBPS/c1.xhtml").value(), chapter);
}

TEST(Container, DamagedEpubFileSaysSo) {
  const std::string whole = EpubWriter().add("OEBPS/content.opf", opf_with_one_chapter()).add("OEBPS/c1.xhtml", "x").bytes();
  // Half of a valid file keeps the zip signature at its start. It is therefore taken as an EPUB
  // and fails as broken rather than being read as text.
  const std::string path = write_file("cut.epub", whole.substr(0, whole.size() / 2));
  EXPECT_TRUE(starts_like_zip(path));
  auto opened = open_epub_book(path, false);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), kTooLargeOrBroken);
  EXPECT_FALSE(starts_like_zip(write_file("plain.txt", "第一章 开始\n正文")));
  // A missing file does not count as starting like a zip.
  EXPECT_FALSE(starts_like_zip(::testing::TempDir() + "/missing.epub"));
}

std::string utf16le(std::u16string_view text) {
  std::string bytes;
  // Writes the low byte first, then the high byte, for each UTF-16 code unit.
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(BinaryContent, TextAndWhatIsNot) {
  const struct {
    const char* what;
    std::string bytes;
    bool binary;
  } cases[] = {
      {"utf-8 novel", "第一章 开始\n　　山风吹过。\n", false},
      {"gbk novel", "\xB5\xDA\xD2\xBB\xD5\xC2\n\xC4\xE3\xBA\xC3", false},
      {"empty", "", false},
      {"utf-16le ascii, no mark", utf16le(u"Chapter 1\nIt rained.\n"), false},
      // U+4E00 一 puts its NUL in the other byte.
      {"utf-16le chinese, no mark", utf16le(u"第一章 一\r\n　　山风吹过石谷。\r\n"), false},
      {"utf-16be ascii, no mark", std::string("\0A\0B\0C", 6), false},
      {"utf-16 with a mark", std::string("\xFF\xFE\0\0\x41\0\0\0", 8), false},
      {"text padded with NULs", std::string("第一章\n正文\0\0\0\0\0", 21), false},
      {"pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", true},
      {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true},
      {"jpeg", "\xFF\xD8\xFF\xE0 JFIF", true},
      {"zip", std::string("PK\x03\x04\x14\0\0\0", 8), true},
      {"nul bytes on both sides", std::string("ab\0\0cd\0e\0\0fgh\0", 14), true},
  };
  // Each case is checked on its own and named on failure.
  for (const auto& c : cases) EXPECT_EQ(text::is_binary_content(c.bytes), c.binary) << c.what;
}

}  // namespace
}  // namespace sornel::epub
