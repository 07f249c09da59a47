/*
 * Tests reading a text file into path, name and decoded text, with each failure reported as a
 * fixed message string. read_text_file does the whole job; open_text_file and read_opened_file
 * split it, so tests can swap or resize the file between opening and reading. Each fixture test
 * works in a fresh temporary directory, and the last tests cover file_name_of, existing_files and
 * to_json.
 */
#include "text/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_bytes.h"
#include "text/decode.h"

namespace sornel::text {
namespace {

namespace fs = std::filesystem;
using testing::bytes;
using testing::utf8;

// TearDown passes an error_code, so the cleanup never throws.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sornel-text-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string write(const std::string& name, const std::string& content) {
    // u8path makes the UTF-8 names in the tables form the right path.
    const fs::path path = dir_ / fs::u8path(name);
    std::ofstream(path, std::ios::binary) << content;
    // The returned string is what the tests expect back in file->path.
    return path.string();
  }

  fs::path dir_;
};

// Forms the suffix the tested code is expected to append to OS errors: the strerror text, then the
// number in parentheses.
std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// The name is the last path component as given. A missing or upper-case extension is accepted, and
// a marked UTF-16 file is decoded.
TEST_F(TextFileTest, ReadsAndDecodes) {
  const struct {
    const char* name;
    std::string content;
    std::string text;
  } cases[] = {
      {"第一卷.txt", utf8(u8"第一章\r\n\r\n正文"), utf8(u8"第一章\r\n\r\n正文")},
      {"gbk.txt", bytes({0xB5, 0xDA, 0xD2, 0xBB, 0xD5, 0xC2, 0x0A}), utf8(u8"第一章\n")},
      {"utf16.txt", bytes({0xFF, 0xFE, 0x2C, 0x7B, 0x00, 0x4E}), utf8(u8"第一")},
      {"empty.txt", "", ""},
      {"no extension", "x", "x"},
      {"名字 with spaces.TXT", "y", "y"},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.name, c.content);
    const auto file = read_text_file(path);
    ASSERT_TRUE(file) << c.name << ": " << file.error();
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(file->name, c.name);
    EXPECT_EQ(file->text, c.text) << c.name;
  }
}

// Failures to open carry an errno. A path that opens but is not a regular file (a directory, a
// fifo, /dev/null) gets the not-a-file message with no errno. An empty path fails with ENOENT, and
// an embedded NUL fails with EINVAL rather than being cut at the NUL.
TEST_F(TextFileTest, FailureMessages) {
  write("file.txt", "x");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {(dir_ / "missing.txt").string(), "无法打开文件：" + os_error(ENOENT)},
      {(dir_ / "dangling").string(), "无法打开文件：" + os_error(ENOENT)},
      {(dir_ / "file.txt" / "below").string(), "无法打开文件：" + os_error(ENOTDIR)},
      {"", "无法打开文件：" + os_error(ENOENT)},
      {(dir_ / "file.txt").string() + std::string(1, '\0') + ".bak", "无法打开文件：" + os_error(EINVAL)},
      {dir_.string(), "所选路径不是文件。"},
      {(dir_ / "fifo").string(), "所选路径不是文件。"},
      {"/dev/null", "所选路径不是文件。"},
  };
  for (const auto& c : cases) {
    const auto file = read_text_file(c.path);
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error(), c.message) << c.path;
  }
  // Pins the message format against the C library's text for ENOENT.
  EXPECT_EQ(os_error(ENOENT), "No such file or directory (os error 2)");
}

// Exactly kMaxTextFileSize bytes are accepted, and one byte more is refused.
TEST_F(TextFileTest, SizeLimitIsTheReportedSize) {
  const std::string at_limit = write("limit.txt", std::string(kMaxTextFileSize, 'a'));
  const auto accepted = read_text_file(at_limit);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(accepted->text.size(), kMaxTextFileSize);

  const std::string over = write("over.txt", std::string(kMaxTextFileSize + 1, 'a'));
  const auto refused = read_text_file(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "文本文件不能超过 20 MB。");

  // A sparse file far too large to read: refused from its size alone
  // (where the file system allows such a file at all).
  const std::string huge = write("huge.txt", "");
  // A sparse 1 TiB file (1 << 40) must be refused from its reported size, without reading it.
  if (::truncate(huge.c_str(), off_t{1} << 40) == 0) {
    const auto too_big = read_text_file(huge);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(), "文本文件不能超过 20 MB。");
  }
}

// The file's reported size of 0 does not cap the read.
TEST_F(TextFileTest, FileLargerThanItsReportedSizeIsReadWhole) {
  // Files under /proc report size 0 and are read to their end.
  const auto status = read_text_file("/proc/self/status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->text.rfind("Name:", 0), 0u);
  EXPECT_EQ(status->name, "status");
}

// A book of megabytes is read into room of its own (and UTF-8 kept as read):
// the text must be what decoding the bytes gives, mark and all.
TEST_F(TextFileTest, LargeFilesGiveTheDecodedText) {
  // 6 MiB (6 << 20) of GBK, plus a UTF-8 text of the same number of lines behind a mark. Each must
  // equal decode_text of the same bytes.
  std::string gbk;
  std::string utf8 = "\xEF\xBB\xBF";
  while (gbk.size() < (std::size_t{6} << 20)) {
    gbk += "\xB5\xDA\xD2\xBB\xD5\xC2\r\n\xC4\xE3\xBA\xC3\x80\n";
    utf8 += "\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0\r\n";
  }
  for (const auto& bytes : {gbk, utf8}) {
    const auto file = read_text_file(write("large.txt", bytes));
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->text == decode_text(bytes));
  }
}

TEST_F(TextFileTest, ReadErrorAfterASuccessfulOpen) {
  // A regular file whose read fails: the process's memory read from address 0.
  const auto file = read_text_file("/proc/self/mem");
  ASSERT_FALSE(file);
  // The open succeeds here, so the message takes the read prefix, not the open prefix.
  EXPECT_EQ(file.error(), "无法读取文件：" + os_error(EIO));
}

// The file as it is once opened decides, never what the path named before.
TEST_F(TextFileTest, WhatTakesTheFilesPlaceIsRefusedWithoutWaiting) {
  // open_text_file reports a missing path with the read prefix, and refuses devices and fifos as
  // not-a-file.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      // A blocking open would wait for ever for a writer.
      {(dir_ / "fifo").string(), "所选路径不是文件。"},
      {"/dev/zero", "所选路径不是文件。"},
      {"/dev/tty", "所选路径不是文件。"},
      {(dir_ / "gone").string(), "无法读取文件：" + os_error(ENOENT)},
  };
  for (const auto& c : cases) {
    const auto opened = open_text_file(c.path);
    // /dev/tty cannot be opened at all without a terminal.
    if (c.path == "/dev/tty" && !opened && opened.error().rfind("无法读取文件：", 0) == 0) continue;
    ASSERT_FALSE(opened) << c.path;
    EXPECT_EQ(opened.error(), c.message) << c.path;
  }
}

TEST_F(TextFileTest, AFileChangedAfterOpeningIsReadWithinTheLimit) {
  // The limit is passed explicitly, yet the refusal message expected is the same one as for the
  // default limit.
  constexpr std::uint64_t kLimit = 4096;
  const struct {
    const char* name;
    std::size_t before;  // bytes when opened
    std::size_t after;   // bytes when read
    bool accepted;
  } cases[] = {
      {"grows past the limit", 100, kLimit + 1, false},
      {"grows far past the limit", 100, 64 * kLimit, false},
      {"grows up to the limit", 100, kLimit, true},
      {"shrinks", kLimit, 10, true},
      {"is emptied", kLimit, 0, true},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.name, std::string(c.before, 'a'));
    auto opened = open_text_file(path, kLimit);
    ASSERT_TRUE(opened) << c.name << ": " << opened.error();
    EXPECT_EQ(opened->size, c.before) << c.name;
    // Truncating and rewriting keeps the same file under the already-open descriptor. A file
    // opened at 100 bytes that then grows to 4097 is refused at read time.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    write(c.name, std::string(c.after, 'b'));
    // read_opened_file takes the OpenedFile, with its descriptor, by rvalue.
    const auto file = read_opened_file(std::move(opened).value(), path, kLimit);
    if (c.accepted) {
      ASSERT_TRUE(file) << c.name << ": " << file.error();
      EXPECT_EQ(file->text, std::string(c.after, 'b')) << c.name;
    } else {
      ASSERT_FALSE(file) << c.name;
      EXPECT_EQ(file.error(), "文本文件不能超过 20 MB。") << c.name;
    }
  }
}

TEST_F(TextFileTest, AnEndlessSourceIsReadOnlyToTheLimit) {
  // What a device swapped in after the descriptor's check would give.
  OpenedFile zero{Fd(::open("/dev/zero", O_RDONLY | O_CLOEXEC)), 0};
  ASSERT_TRUE(zero.fd.valid());
  const auto file = read_opened_file(std::move(zero), "/dev/zero", 1 << 16);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "文本文件不能超过 20 MB。");
}

// Another thread keeps replacing book.txt with a regular file or a fifo while the main thread
// reads it 2000 times. Every read must return, either with the text or with one of the two
// refusals.
TEST_F(TextFileTest, APathSwappedBetweenFileAndFifoNeverBlocks) {
  const fs::path path = dir_ / "book.txt";
  const std::string regular = write("regular", "正文");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    // Hard links keep both originals, so every rename puts one in place.
    for (int i = 0; !done; ++i) {
      const fs::path from = dir_ / (i % 2 ? "regular" : "fifo");
      const fs::path next = dir_ / "next";
      ::unlink(next.c_str());
      // link then rename replaces book.txt in one step, so once it exists it never goes missing.
      if (::link(from.c_str(), next.c_str()) == 0) ::rename(next.c_str(), path.c_str());
    }
  });
  int read = 0;
  for (int i = 0; i < 2000; ++i) {
    const auto file = read_text_file(path.string());
    if (file) {
      EXPECT_EQ(file->text, utf8(u8"正文"));
      ++read;
    } else {
      // Before the first rename, book.txt does not exist, which is where the open failures come
      // from.
      EXPECT_TRUE(file.error() == "所选路径不是文件。" || file.error().rfind("无法打开文件：", 0) == 0) << file.error();
    }
  }
  done = true;
  swapper.join();
  // The number of successful reads is only recorded as a test property, not asserted.
  RecordProperty("read", read);
}

// Relative paths, a "./", a doubled slash and a ".." are all returned exactly as given, not
// normalised.
TEST_F(TextFileTest, PathComesBackAsGiven) {
  fs::create_directory(dir_ / "sub");
  write("sub/第一卷.txt", "text");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  for (const std::string path : {"sub/第一卷.txt", "./sub//第一卷.txt", "sub/../sub/第一卷.txt"}) {
    const auto file = read_text_file(path);
    ASSERT_TRUE(file) << path << ": " << file.error();
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(file->name, "第一卷.txt");
  }
  fs::current_path(previous);
}

// Trailing slashes and "." are dropped. Root, empty, "." and any path ending in ".." give the
// default name, and a backslash is not a separator.
TEST(FileName, LastComponentOrTheDefault) {
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"/books/第一卷.txt", "第一卷.txt"},
      {"第一卷.txt", "第一卷.txt"},
      {"a/b.tar.gz", "b.tar.gz"},
      {"a/.hidden", ".hidden"},
      {"dir/", "dir"},
      {"dir/.", "dir"},
      {"a/./", "a"},
      {"/", "本地小说"},
      {"", "本地小说"},
      {".", "本地小说"},
      {"a/..", "本地小说"},
      {"..", "本地小说"},
      {"a\\b.txt", "a\\b.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
}

// Only paths that reach a regular file are kept, following symlinks. Order and duplicates are
// preserved. Directories, missing and dangling paths, fifos, the empty path and a path with a NUL
// are dropped.
TEST_F(TextFileTest, ExistingFilesKeepsRegularFilesInOrder) {
  const std::string a = write("a.txt", "a");
  const std::string b = write("第二卷.txt", "b");
  fs::create_symlink(a, dir_ / "link");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const std::string link = (dir_ / "link").string();
  EXPECT_EQ(existing_files({}), std::vector<std::string>{});
  EXPECT_EQ(
      existing_files({b, dir_.string(), (dir_ / "missing").string(), a, link, (dir_ / "dangling").string(),
                      (dir_ / "fifo").string(), "", a + std::string(1, '\0') + "x", b}),
      (std::vector<std::string>{b, a, link, b}));
}

// The keys come out as path, name, text, in that order, and the newline is escaped. The
// copy-taking overload must give the same output.
TEST(TextFileJson, KeysInOrder) {
  const TextFile file{"dir/第一卷.txt", "第一卷.txt", "正文\n"};
  const std::string expected = utf8(u8R"({"path":"dir/第一卷.txt","name":"第一卷.txt","text":"正文\n"})");
  EXPECT_EQ(to_json(file).dump(), expected);
  EXPECT_EQ(to_json(TextFile(file)).dump(), expected);
}

}  // namespace
}  // namespace sornel::text
