/*
 * Tests the chapter store behind Library and the HeldAnswers cache. Pages and catalogs are kept
 * per URL and per view flag. They come back as the stored JSON plus a storedAt stamp, and are
 * grouped into books that can be listed and deleted. Further tests cover a size limit set through
 * set_settings, readers on other threads while a writer stores, and the on-disk size of chapter
 * text. The last test checks that HeldAnswers keeps the newest answers per window within a count
 * and a byte bound.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "library/held_answers.h"
#include "library/library.h"
#include "library_test_util.h"

namespace sornel::library {
namespace {

using testing::chapter_text;
using testing::page_answer;
using testing::TempDir;

// Only the path is set; the other options are left empty.
LibraryOptions at(const std::string& path) { return LibraryOptions{path, {}, {}, {}, {}}; }

// storedAt is added when a record is stored, so dropping it leaves what was passed to keep.
Json without_stored_at(Json record) {
  record.erase("storedAt");
  return record;
}

TEST(ChapterStore, AKeptPageComesBackAsTheCommandAnsweredItInItsOwnView) {
  TempDir dir;
  Library library(at(dir.file("library.sqlite3")));
  const std::string url = "http://example.com/book/1.html";
  Json exact = page_answer(url, "第1章 开始", "第一行\n第二行 \"引号\" \\ 反斜杠");
  Json smart = page_answer(url, "第1章", "聪明的正文");
  // The smart answer carries an extra catalog field that must survive storage too.
  smart["catalog"] = Json{{"title", "目录"}, {"url", url}, {"chapters", Json::array({{{"title", "第1章"}, {"url", url}}})}};

  // keep_page's value says whether anything was written; dereferencing asserts that it was.
  ASSERT_TRUE(*library.keep_page(url, false, "book", "书名", exact));
  // page succeeds with an empty result when that view holds nothing for the URL.
  auto none = library.page(url, true);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none) << "the smart view has nothing yet";
  ASSERT_TRUE(*library.keep_page(url, true, "book", "书名", smart));

  for (const auto& [view, answer] : {std::pair{false, exact}, std::pair{true, smart}}) {
    auto stored = library.page(url, view);
    ASSERT_TRUE(stored && *stored);
    ASSERT_TRUE((**stored).contains("storedAt"));
    EXPECT_GT((**stored)["storedAt"].get<std::int64_t>(), 0);
    // Comparing dump() text makes key order count as well as content.
    EXPECT_EQ(without_stored_at(**stored).dump(), answer.dump()) << "byte for byte, keys in order";
  }
}

TEST(ChapterStore, ARecordIsReplacedOnlyByOneWithText) {
  TempDir dir;
  Library library(at(dir.file("library.sqlite3")));
  const std::string url = "http://example.com/2.html";
  ASSERT_TRUE(*library.keep_page(url, false, "book", "", page_answer(url, "第2章", "旧的正文")));
  // An answer with empty text succeeds but writes nothing, so the older text stays.
  auto empty = library.keep_page(url, false, "book", "", page_answer(url, "第2章", ""));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);
  EXPECT_EQ((**library.page(url, false))["text"], "旧的正文");
  ASSERT_TRUE(*library.keep_page(url, false, "book", "", page_answer(url, "第2章 改", "新的正文")));
  EXPECT_EQ((**library.page(url, false))["text"], "新的正文");
  EXPECT_EQ((**library.page(url, false))["title"], "第2章 改");
}

TEST(ChapterStore, CatalogsBooksAndDeletion) {
  TempDir dir;
  Library library(at(dir.file("library.sqlite3")));
  const std::string catalog_url = "http://example.com/book/";
  auto catalog_of = [&](int count) {
    Json chapters = Json::array();
    for (int i = 1; i <= count; ++i) {
      chapters.push_back({{"title", "第" + std::to_string(i) + "章"}, {"url", catalog_url + std::to_string(i) + ".html"}});
    }
    return Json{{"title", "书"}, {"url", catalog_url}, {"chapters", chapters}};
  };
  EXPECT_TRUE(*library.keep_catalog(catalog_url, false, catalog_url, "一本书", catalog_of(3)));
  // A catalog with the same chapters reports unchanged, even with an empty title.
  EXPECT_FALSE(*library.keep_catalog(catalog_url, false, catalog_url, "", catalog_of(3))) << "unchanged";
  // One more chapter counts as a change and replaces the stored catalog.
  EXPECT_TRUE(*library.keep_catalog(catalog_url, false, catalog_url, "", catalog_of(4))) << "a new chapter";
  EXPECT_EQ(without_stored_at(**library.catalog(catalog_url, false)).dump(), catalog_of(4).dump());
  EXPECT_FALSE(*library.catalog(catalog_url, true));

  for (int i = 1; i <= 2; ++i) {
    const std::string url = catalog_url + std::to_string(i) + ".html";
    ASSERT_TRUE(*library.keep_page(url, false, catalog_url, "", page_answer(url, "第章", chapter_text(i))));
  }
  // A page under a second book key, written last, so it should be the newest book.
  ASSERT_TRUE(*library.keep_page("http://other.org/a", false, "web:other", "别的书", page_answer("http://other.org/a", "x", "y")));
  auto books = library.books();
  ASSERT_TRUE(books) << books.error();
  ASSERT_EQ(books->size(), 2u);
  // Picks the catalog book whichever position it holds; the order itself is checked below.
  const Json& first = (*books)[0]["book"] == catalog_url ? (*books)[0] : (*books)[1];
  EXPECT_EQ(first["title"], "一本书");
  EXPECT_EQ(first["catalogUrl"], catalog_url);
  EXPECT_EQ(first["stored"], 2);
  // total comes from the four-chapter catalog, while stored counts the two kept pages.
  EXPECT_EQ(first["total"], 4);
  EXPECT_EQ(first["failed"], 0);
  EXPECT_GT(first["bytes"].get<std::int64_t>(), 0);
  EXPECT_EQ((*books)[0]["book"], "web:other") << "newest update first";

  // Deleting one book removes its pages and catalog but leaves the other book's page.
  ASSERT_TRUE(library.delete_book(catalog_url));
  EXPECT_FALSE(*library.page(catalog_url + "1.html", false));
  EXPECT_FALSE(*library.catalog(catalog_url, false));
  EXPECT_EQ(library.books()->size(), 1u);
  EXPECT_TRUE(*library.page("http://other.org/a", false));
}

TEST(ChapterStore, AFullLibraryRefusesNewChaptersAndKeepsTheStoredOnes) {
  TempDir dir;
  Library library(at(dir.file("library.sqlite3")));
  // The second argument acts as a byte limit for the file; passing 0 below lifts it.
  library.set_settings(300, 256 * 1024);
  int kept = 0;
  std::string error;
  // Stores up to 400 long chapters, stopping at the first refusal.
  for (int i = 0; i < 400 && error.empty(); ++i) {
    const std::string url = "http://example.com/" + std::to_string(i);
    auto done = library.keep_page(url, false, "book", "", page_answer(url, "第章", chapter_text(i, 120)));
    if (done) {
      ++kept;
    } else {
      error = done.error();
    }
  }
  ASSERT_FALSE(error.empty()) << "the limit was never reached";
  EXPECT_EQ(error.rfind("离线书库无法写入：", 0), 0u) << error;
  EXPECT_GT(kept, 5);
  // Every chapter kept before the refusal still reads back with its full text.
  for (int i = 0; i < kept; ++i) {
    auto page = library.page("http://example.com/" + std::to_string(i), false);
    ASSERT_TRUE(page && *page) << i;
    EXPECT_EQ((**page)["text"], chapter_text(i, 120));
  }
  // Lifting the limit lets writing go on.
  library.set_settings(300, 0);
  EXPECT_TRUE(library.keep_page("http://example.com/late", false, "book", "", page_answer("x", "t", "正文")));
}

TEST(ChapterStore, ReadersSeeWholeRecordsWhileTheWriterStores) {
  TempDir dir;
  Library library(at(dir.file("library.sqlite3")));
  constexpr int kChapters = 300;
  std::atomic<bool> writing{true};
  std::atomic<int> seen{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      unsigned i = static_cast<unsigned>(r);
      while (writing.load()) {
        // Each reader walks indices through (i * 7 + 3) mod 300. From 0 it visits 3, 24, 171, then
        // 0 again.
        i = (i * 7 + 3) % kChapters;
        auto page = library.page("http://example.com/" + std::to_string(i), false);
        // An error counts as wrong. An empty result only means that chapter is not written yet. A
        // found page must carry its whole text, so a partly written record counts as wrong.
        if (!page) {
          ++wrong;
        } else if (*page) {
          ++seen;
          if ((**page)["text"] != chapter_text(static_cast<int>(i))) ++wrong;
        }
      }
    });
  }
  for (int i = 0; i < kChapters; ++i) {
    const std::string url = "http://example.com/" + std::to_string(i);
    ASSERT_TRUE(library.keep_page(url, false, "book", "", page_answer(url, "第章", chapter_text(i))));
  }
  writing.store(false);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  // At least one read must have found a stored page, or the check above proves nothing.
  EXPECT_GT(seen.load(), 0);
}

TEST(ChapterStore, TheFileIsSmallerThanTheTextsItHolds) {
  TempDir dir;
  const std::string path = dir.file("library.sqlite3");
  std::size_t text_bytes = 0;
  {
    Library library(at(path));
    for (int i = 0; i < 300; ++i) {
      const std::string url = "http://example.com/" + std::to_string(i);
      const std::string text = chapter_text(i, 80);
      text_bytes += text.size();
      ASSERT_TRUE(library.keep_page(url, false, "book", "", page_answer(url, "第章", text)));
    }
  }
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The file must be at most 80% of the raw text, though it also holds titles, URLs and indexes.
  EXPECT_LE(static_cast<double>(info.st_size), 0.8 * static_cast<double>(text_bytes))
      << info.st_size << " bytes for " << text_bytes << " bytes of text";
}

TEST(HeldAnswers, TheNewestAnswersOfEachWindowAreHeldUntilTaken) {
  HeldAnswers held;
  // Ten pages, u0 to u9, are held for one window.
  for (int i = 0; i < 10; ++i) {
    held.hold("main", AnswerKind::page, "u" + std::to_string(i), false, Json{{"text", std::to_string(i)}});
  }
  held.hold("tool-1", AnswerKind::catalog, "u9", false, Json{{"chapters", Json::array()}});
  // Only the eight newest, u2 to u9, remain held.
  EXPECT_FALSE(held.take("main", AnswerKind::page, "u1", false)) << "beyond the eight newest";
  EXPECT_FALSE(held.take("main", AnswerKind::page, "u9", true)) << "the other view";
  EXPECT_FALSE(held.take("main", AnswerKind::catalog, "u9", false)) << "the other kind";
  EXPECT_FALSE(held.take("tool-1", AnswerKind::page, "u9", false)) << "the other window";
  auto taken = held.take("main", AnswerKind::page, "u9", false);
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)["text"], "9");
  EXPECT_FALSE(held.take("main", AnswerKind::page, "u9", false)) << "taken once";
  // u2 is the oldest of the eight and is still held.
  EXPECT_TRUE(held.take("main", AnswerKind::page, "u2", false));
  EXPECT_TRUE(held.take("tool-1", AnswerKind::catalog, "u9", false));

  // Two halves of kBytesPerWindow, together with the other held entries, pass the byte bound, so
  // the older big answer is dropped.
  held.hold("main", AnswerKind::page, "big", false, Json{{"text", std::string(HeldAnswers::kBytesPerWindow / 2, 'a')}});
  held.hold("main", AnswerKind::page, "big2", false, Json{{"text", std::string(HeldAnswers::kBytesPerWindow / 2, 'b')}});
  EXPECT_FALSE(held.take("main", AnswerKind::page, "big", false)) << "bounded in bytes";
  EXPECT_TRUE(held.take("main", AnswerKind::page, "big2", false));
}

}  // namespace
}  // namespace sornel::library
