// The public-domain EPUBs in the shared folder, read in place. Expected
// titles and lines come from reading their XHTML by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "epub/epub_book.h"

namespace sornel::epub {
namespace {

std::string book_path(const char* name) { return std::string(SORNEL_SHARED_DIR) + "/books/" + name; }

#define OPEN_OR_SKIP(book, name, smart)                                                          \
  if (!std::filesystem::exists(book_path(name))) GTEST_SKIP() << book_path(name) << " is absent"; \
  auto book = open_epub_book(book_path(name), smart);                                            \
  ASSERT_TRUE(book) << book.error()

std::string title(const EpubBook& book, std::size_t i) { return book.book.chapters.at(i).title; }

std::string first_line(const EpubBook& book, std::size_t i) {
  const std::string_view text = local::chapter_text(book.book, i);
  return std::string(text.substr(0, text.find('\n')));
}

std::size_t count_in(const EpubBook& book, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < book.book.chapters.size(); ++i) {
    const std::string_view text = local::chapter_text(book.book, i);
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) ++count;
  }
  return count;
}

TEST(RealBooks, Epub3WithImages) {
  OPEN_OR_SKIP(book, "alice_epubjs.epub", false);
  // The nav's eleven entries; the cover and the contents are not linear.
  ASSERT_EQ(book->book.chapters.size(), 11u);
  EXPECT_EQ(title(*book, 0), "Title Page");
  EXPECT_EQ(first_line(*book, 0), "Alice's Adventures In Wonderland");
  EXPECT_EQ(title(*book, 1), "Down The Rabbit-Hole");
  EXPECT_EQ(first_line(*book, 1), "［图］");
  EXPECT_TRUE(local::chapter_text(book->book, 1).starts_with(
      "［图］\nAlice was beginning to get very tired of sitting by her sister on the bank, and of having nothing to do."));
  EXPECT_EQ(title(*book, 6), "Pig And Pepper");
  EXPECT_EQ(title(*book, 10), "Alice's Evidence");
  EXPECT_TRUE(local::chapter_text(book->book, 10).ends_with("thinking while she ran, as well she might, what a wonderful dream it had been.\n［图］"));
  // Every <img> of the linear documents.
  EXPECT_EQ(count_in(*book, "［图］"), 27u);
}

TEST(RealBooks, NestedPartsAndChapters) {
  OPEN_OR_SKIP(book, "hard_times_pg786.epub", false);
  // 45 entries, two levels flattened; before them the cover and the
  // header page, after them four picture pages, none named by the contents.
  ASSERT_EQ(book->book.chapters.size(), 51u);
  EXPECT_EQ(title(*book, 0), "第1节");
  EXPECT_EQ(first_line(*book, 0), "［图］");
  EXPECT_EQ(title(*book, 1), "The Project Gutenberg eBook of Hard Times");
  EXPECT_EQ(title(*book, 2), "Hard Times and Reprinted Pieces [0]");
  EXPECT_EQ(first_line(*book, 2), "By CHARLES DICKENS");
  EXPECT_EQ(title(*book, 5), "BOOK THE FIRST SOWING");
  EXPECT_EQ(local::chapter_text(book->book, 5), local::kEmptyChapter);
  EXPECT_EQ(title(*book, 6), "CHAPTER I THE ONE THING NEEDFUL");
  EXPECT_TRUE(first_line(*book, 6).starts_with("‘Now, what I want is, Facts."));
  EXPECT_EQ(title(*book, 22), "BOOK THE SECOND REAPING");
  EXPECT_EQ(title(*book, 23), "CHAPTER I EFFECTS IN THE BANK");
  EXPECT_EQ(first_line(*book, 23), "A sunny midsummer day.\u00a0 There was such a thing sometimes, even in Coketown.");
  EXPECT_EQ(title(*book, 35), "BOOK THE THIRD GARNERING");
  EXPECT_EQ(title(*book, 44), "CHAPTER IX FINAL");
  EXPECT_EQ(title(*book, 46), "THE FULL PROJECT GUTENBERG LICENSE");
  EXPECT_EQ(title(*book, 50), "第51节");

  // The smart view lets the picture pages (a picture and a link "back") go
  // on from the licence before them.
  OPEN_OR_SKIP(smart, "hard_times_pg786.epub", true);
  ASSERT_EQ(smart->book.chapters.size(), 47u);
  EXPECT_EQ(title(*smart, 46), "THE FULL PROJECT GUTENBERG LICENSE");
  EXPECT_TRUE(local::chapter_text(smart->book, 46).ends_with("［图］\nback\n［图］\nback"));
  EXPECT_EQ(smart->exact_starts.size(), 51u);
}

TEST(RealBooks, ChineseClassicSplitAtItsHeadingLines) {
  OPEN_OR_SKIP(book, "xiyouji_pg23962.epub", false);
  // The contents name only the licence. The text heads its 回 "第一回" ...
  // but writes tens with U+25CB (第一○回, 第二○回, ... 第一○○回), which the
  // heading rule does not count, as for the same text in a .txt: 90 chapters.
  ASSERT_EQ(book->book.chapters.size(), 90u);
  EXPECT_EQ(title(*book, 0), "第一回 靈根育孕源流出　心性修持大道生");
  EXPECT_EQ(first_line(*book, 0), "詩曰：");
  EXPECT_EQ(title(*book, 1), "第二回 悟徹菩提真妙理　斷魔歸本合元神");
  // Its source wraps after 孫悟空.
  EXPECT_TRUE(first_line(*book, 1).starts_with("話表美猴王得了姓名，怡然踴躍，對菩提前作禮啟謝。那祖師即命大眾引孫悟空出二門外"));
  EXPECT_EQ(title(*book, 8), "第九回 陳光蕊赴任逢災　江流僧復讎報本");
  EXPECT_NE(local::chapter_text(book->book, 8).find("\n第一○回 老龍王拙計犯天條　魏丞相遺書託冥吏\n"), std::string_view::npos);
  EXPECT_EQ(title(*book, 9), "第一一回 遊地府太宗還魂　進瓜果劉全續配");
  EXPECT_EQ(title(*book, 89), "第九九回 九九數完魔滅盡　三三行滿道歸根");
  // Hard-wrapped lines of one paragraph read as one.
  EXPECT_NE(local::chapter_text(book->book, 0).find("乃子、丑、寅、卯、辰、巳、午、未、申、酉、戌、亥之十二支也。"),
            std::string_view::npos);

  OPEN_OR_SKIP(smart, "xiyouji_pg23962.epub", true);
  // The smart rule keeps the front matter as 前言 and reads ○ inside a
  // numeral as its zero: all 100 回.
  ASSERT_EQ(smart->book.chapters.size(), 101u);
  EXPECT_EQ(title(*smart, 0), "前言");
  EXPECT_EQ(title(*smart, 1), "第一回 靈根育孕源流出　心性修持大道生");
  EXPECT_EQ(title(*smart, 10), "第一○回 老龍王拙計犯天條　魏丞相遺書託冥吏");
  EXPECT_TRUE(first_line(*smart, 10).starts_with("且不題光蕊盡職，玄奘修行。卻說長安城外涇河岸邊，有兩個賢人：一個是漁翁"));
  EXPECT_EQ(title(*smart, 11), "第一一回 遊地府太宗還魂　進瓜果劉全續配");
  EXPECT_EQ(title(*smart, 20), "第二○回 黃風嶺唐僧有難　半山中八戒爭先");
  EXPECT_EQ(title(*smart, 99), "第九九回 九九數完魔滅盡　三三行滿道歸根");
  EXPECT_EQ(title(*smart, 100), "第一○○回 徑回東土　五聖成真");
  EXPECT_TRUE(first_line(*smart, 100).starts_with("且不言他四眾脫身，隨金剛駕風而起。"));
  EXPECT_EQ(smart->exact_starts, (std::vector<std::size_t>(book->exact_starts)));
}

}  // namespace
}  // namespace sornel::epub
