/*
 * Tests exporting a stored book to a plain-text or EPUB file. heading_line is checked to produce
 * lines that local::is_chapter_heading accepts. StoredBook builds a small library with one chapter
 * missing: its text export is split back with local::split_chapters, its EPUB is checked for the
 * zip layout and with epubcheck, and its failures are checked as sentences. Later tests measure
 * the memory peak of a big export through the memory_peak.h helpers, and check how missing
 * chapters are named and counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "library/export_book.h"
#include "library/library.h"
#include "library_test_util.h"
#include "local/local_book.h"
#include "memory_peak.h"

namespace sornel::library {
namespace {

using testing::page_answer;
using testing::TempDir;

std::string read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(Export, HeadingLinesAreHeadingsToTheLocalSplit) {
  // Titles that already read as headings stay as they are. Any other title gets a "第N章 " prefix
  // where N is index + 1: index 6 with "番外：后来" gives "第7章 番外：后来". Full-width digits are not taken
  // as a number, so they get the prefix too. Spaces are trimmed, and line breaks or U+2028 become
  // one space. An empty title leaves only the prefix.
  const struct {
    std::size_t index;
    const char* title;
    const char* heading;
  } cases[] = {
      {0, "第1章 开始", "第1章 开始"},
      {4, "第一百二十回  大结局", "第一百二十回  大结局"},
      {2, "Chapter 3 The Road", "Chapter 3 The Road"},
      {0, "序章 风起", "第1章 序章 风起"},
      {6, "番外：后来", "第7章 番外：后来"},
      {9, "", "第10章"},
      {1, "第2章\n跨行的标题", "第2章 跨行的标题"},
      {1, "第２章 全角数字", "第2章 第２章 全角数字"},
      {3, "  第4章 有空白  ", "第4章 有空白"},
      {3, "第4章\u2028分隔", "第4章 分隔"},
  };
  for (const auto& c : cases) {
    const std::string heading = heading_line(c.index, c.title);
    EXPECT_EQ(heading, c.heading) << c.title;
    // Every produced heading must also be recognised by the splitter that reads the exported text
    // back.
    EXPECT_TRUE(local::is_chapter_heading(heading)) << heading;
  }
}

// A library with a catalog of five chapters, four of them stored; the text of
// one holds a line that reads like a heading.
struct StoredBook {
  // Declared before library so that the folder exists when library is built, and is removed only
  // after library is destroyed.
  TempDir dir;
  Library library{LibraryOptions{dir.file("library.sqlite3"), {}, {}, {}, {}}};
  const std::string catalog_url = "http://example.com/book/";
  // The fourth entry has no text and is never stored. The third holds a line that reads like a
  // heading.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"第1章 开始", "第一行。\n第二行 <b>&amp;</b> \"引号\"。"},
      {"楔子", "楔子的正文。"},
      {"第3章 中途", "他说：\n第四章已经写完了，明天再发。\n完。"},
      {"第4章 未存", ""},
      {"第5章 结尾", testing::chapter_text(5, 30)},
  };

  StoredBook() {
    Json chapters = Json::array();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // url() can run here because catalog_url is declared, and so initialised, before the
      // constructor body.
      chapters.push_back({{"title", entries[i].first}, {"url", url(i)}});
    }
    EXPECT_TRUE(library.keep_catalog(catalog_url, false, catalog_url, "测试之书",
                                     Json{{"title", "目录"}, {"url", catalog_url}, {"chapters", chapters}}));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Skipping empty text leaves the fourth chapter missing from the store.
      if (entries[i].second.empty()) continue;
      // The page title differs from the catalog title; the export test expects the catalog titles
      // back.
      EXPECT_TRUE(library.keep_page(url(i), false, catalog_url, "", page_answer(url(i), "页面标题", entries[i].second)));
    }
  }
  std::string url(std::size_t i) const { return catalog_url + std::to_string(i + 1) + ".html"; }
};

TEST(Export, ATxtFileSplitsBackIntoTheSameChaptersAndTitles) {
  StoredBook book;
  const std::string path = book.dir.file("测试之书.txt");
  auto report = book.library.export_book(book.catalog_url, "txt", path);
  ASSERT_TRUE(report) << report.error();
  // Four of the five catalog chapters were stored.
  EXPECT_EQ(report->chapters, 4u);
  EXPECT_EQ(report->missing, std::vector<std::string>{"第4章 未存"});

  const local::LocalBook split = local::split_chapters(read_all(path), "测试之书.txt");
  ASSERT_TRUE(split.headed);
  // "楔子" has no number, so it comes back as "第2章 楔子". The heading-like line in chapter three gains
  // a leading zero-width space (U+200B) so the split does not start a chapter there.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"第1章 开始", book.entries[0].second},
      {"第2章 楔子", book.entries[1].second},
      {"第3章 中途", "他说：\n\u200B第四章已经写完了，明天再发。\n完。"},
      {"第5章 结尾", book.entries[4].second},
  };
  ASSERT_EQ(split.chapters.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(split.chapters[i].title, expected[i].first);
    EXPECT_EQ(local::chapter_text(split, i), expected[i].second);
  }
  // rfind with position 0 only matches at the start, so this checks that the file opens with the
  // book title line.
  EXPECT_EQ(read_all(path).rfind("测试之书\n", 0), 0u) << "the book title first";
}

TEST(Export, AnEpubIsAValidEpub3) {
  StoredBook book;
  const std::string path = book.dir.file("book.epub");
  auto report = book.library.export_book(book.catalog_url, "epub", path);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->chapters, 4u);
  const std::string bytes = read_all(path);
  // The first entry is "mimetype", stored: its name at 30 and its text right after.
  ASSERT_GT(bytes.size(), 58u);
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(bytes.substr(38, 20), "application/epub+zip");
  // Byte 8 is the low byte of the compression method, and 0 means stored.
  EXPECT_EQ(bytes[8], 0) << "stored, not deflated";

  // Debian installs epubcheck as a jar; it runs as a command only where jar files are registered to run.
  std::string checker;
  // The jar check comes first, with Java present; otherwise an epubcheck command on the path is
  // tried.
  if (std::system("test -f /usr/share/java/epubcheck.jar && command -v java >/dev/null 2>&1") == 0) {
    checker = "java -jar /usr/share/java/epubcheck.jar";
  } else if (std::system("epubcheck --version >/dev/null 2>&1") == 0) {
    checker = "epubcheck";
  } else {
    GTEST_SKIP() << "epubcheck is not installed: the EPUB was written but not checked";
  }
  // Output goes to a file so it can be shown when the check fails. The path is single-quoted for
  // the shell.
  const std::string command = checker + " -q '" + path + "' >" + book.dir.file("epubcheck.txt") + " 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns 0 only when the checker exits cleanly.
  EXPECT_EQ(status, 0) << read_all(book.dir.file("epubcheck.txt"));
}

TEST(Export, FailuresAreSentences) {
  StoredBook book;
  // An unknown book key gives a fixed sentence rather than a code.
  auto unknown = book.library.export_book("no such book", "txt", book.dir.file("x.txt"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "书库里没有这本书。");
  // An unsupported format is only required to fail.
  auto format = book.library.export_book(book.catalog_url, "pdf", book.dir.file("x.pdf"));
  ASSERT_FALSE(format);
  // Export does not create missing folders, and the error names the write failure first.
  auto folder = book.library.export_book(book.catalog_url, "txt", book.dir.file("missing/folder/x.txt"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().rfind("无法写入文件：", 0), 0u) << folder.error();
}

}  // namespace
}  // namespace sornel::library

namespace sornel::library {
namespace {

// A book far larger than one chapter is written out without the whole of it
// in memory at once: the peak grows by a small part of the book's text.
TEST(Export, ABigBookIsWrittenWithoutHoldingEveryChapter) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps freed memory aside, so the peak says nothing here";
#endif
  TempDir dir;
  Library library{LibraryOptions{dir.file("library.sqlite3"), {}, {}, {}, {}}};
  const std::string catalog_url = "http://example.com/big/";
  // 160 chapters of at least 128 KiB each make at least 20 MiB of text.
  constexpr int kChapters = 160;
  Json chapters = Json::array();
  for (int i = 1; i <= kChapters; ++i) {
    chapters.push_back({{"title", "第" + std::to_string(i) + "章"}, {"url", catalog_url + std::to_string(i) + ".html"}});
  }
  ASSERT_TRUE(library.keep_catalog(catalog_url, false, catalog_url, "大书",
                                   Json{{"title", "目录"}, {"url", catalog_url}, {"chapters", chapters}}));
  std::size_t total = 0;
  for (int i = 1; i <= kChapters; ++i) {
    const std::string lines = testing::chapter_text(i, 40);
    std::string text = lines;
    while (text.size() < 128 * 1024) text += "\n" + lines;
    total += text.size();
    const std::string url = catalog_url + std::to_string(i) + ".html";
    ASSERT_TRUE(library.keep_page(url, false, catalog_url, "", page_answer(url, "", text)));
  }
  for (const char* format : {"txt", "epub"}) {
    const std::string path = dir.file(std::string("big.") + format);
    // Resets the high-water mark, so VmHWM afterwards reflects only the export.
    if (!sornel::testing::reset_peak_memory()) GTEST_SKIP() << "no /proc/self/clear_refs to measure the peak";
    // The resident size just before export is the baseline the peak is measured against.
    const long before = sornel::testing::status_kib("VmRSS");
    auto report = library.export_book(catalog_url, format, path);
    const long peak = sornel::testing::status_kib("VmHWM");
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->chapters, static_cast<std::size_t>(kChapters)) << format;
    // KiB are converted to bytes and compared with a quarter of the text. With at least 20 MiB
    // stored, the peak may grow by at most about 5 MiB.
    EXPECT_LT((peak - before) * 1024, static_cast<long>(total / 4))
        << format << ": the peak grew by " << (peak - before) / 1024 << " MiB for a book of " << total / 1048576 << " MiB";
  }
}

}  // namespace
}  // namespace sornel::library

namespace sornel::library {
namespace {

// A book mostly not stored: the answer names the first missing chapters in
// catalog order and counts them all, never a list of every title.
TEST(Export, MissingChaptersAreNamedFirstAndCounted) {
  TempDir dir;
  Library library{LibraryOptions{dir.file("library.sqlite3"), {}, {}, {}, {}}};
  const std::string catalog_url = "http://example.com/gaps/";
  const auto url = [&](int i) { return catalog_url + std::to_string(i) + ".html"; };
  const struct {
    int chapters;
    std::vector<int> stored;
  } cases[] = {{5, {1, 2, 3, 4, 5}}, {5, {2, 4}}, {250, {1, 250}}, {250, {}}};
  for (const auto& c : cases) {
    Json entries = Json::array();
    for (int i = 1; i <= c.chapters; ++i) entries.push_back({{"title", "第" + std::to_string(i) + "章"}, {"url", url(i)}});
    // Clears the previous case's book; on the first pass there is nothing to delete and the call
    // must still succeed.
    ASSERT_TRUE(library.delete_book(catalog_url));
    ASSERT_TRUE(library.keep_catalog(catalog_url, false, catalog_url, "缺章之书",
                                     Json{{"title", "目录"}, {"url", catalog_url}, {"chapters", entries}}));
    for (const int i : c.stored) ASSERT_TRUE(library.keep_page(url(i), false, catalog_url, "", page_answer(url(i), "", "正文。")));
    auto report = library.export_book(catalog_url, "txt", dir.file("gaps.txt"));
    ASSERT_TRUE(report) << report.error();
    std::vector<std::string> expected;
    for (int i = 1; i <= c.chapters; ++i) {
      // Expected names run in catalog order and stop at kMissingListed; missing_count still counts
      // every gap.
      if (std::find(c.stored.begin(), c.stored.end(), i) == c.stored.end() && expected.size() < kMissingListed) {
        expected.push_back("第" + std::to_string(i) + "章");
      }
    }
    EXPECT_EQ(report->chapters, c.stored.size()) << c.chapters;
    EXPECT_EQ(report->missing_count, c.chapters - c.stored.size()) << c.chapters;
    EXPECT_EQ(report->missing, expected) << c.chapters;
  }
}

}  // namespace
}  // namespace sornel::library
