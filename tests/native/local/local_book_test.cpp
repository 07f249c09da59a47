/*
 * Tests the exact chapter split. is_chapter_heading decides single lines from a table, and
 * split_chapters turns whole texts into titled chapters whose bodies are read back through
 * chapter_text. Expected holds one chapter's title and body, and its operator== and PrintTo let a
 * whole book compare as one vector that gtest prints on failure. Further cases cover naming a
 * headingless book after its file, a table of contents before the body, the title length limit and
 * its ellipsis cut, and the zero-based line stored for each heading.
 */
#include "local/local_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace sornel::local {
namespace {

// Title and body of one chapter as plain strings, so a split book becomes a vector that EXPECT_EQ
// can compare and print.
struct Expected {
  std::string title;
  std::string text;
};

// Each body is copied into an owned string, so the result stays valid after the local book is
// destroyed.
std::vector<Expected> chapters_of(const std::string& text, const std::string& name = "书.txt") {
  const LocalBook book = split_chapters(text, name);
  std::vector<Expected> out;
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    out.push_back({book.chapters[i].title, std::string(chapter_text(book, i))});
  }
  return out;
}

// Argument-dependent lookup finds this when EXPECT_EQ compares vectors of Expected; the title and
// the text must both match.
bool operator==(const Expected& a, const Expected& b) { return a.title == b.title && a.text == b.text; }
// gtest uses this to print a mismatching chapter as {title | text}.
void PrintTo(const Expected& e, std::ostream* os) { *os << "{" << e.title << " | " << e.text << "}"; }

// Each line is given without its line break. The cases fix the six heading words (章 回 卷 节 部 篇) and
// the accepted numerals: ASCII digits and Chinese numerals, but not full-width digits, 壹 or 廿.
// Chapter in any case needs a blank and ASCII digits after it. Surrounding whitespace is trimmed
// first, which is why U+2028 is allowed at either end of the line but not inside the title.
TEST(HeadingRule, TableOfLines) {
  const struct {
    const char* line;
    bool heading;
  } cases[] = {
      {"第1章 开始", true},
      {"第一百二十三章", true},
      {"第 十 回 风起", true},
      {"\u3000\u3000第两卷 下山\u3000", true},
      {"\xef\xbb\xbf第1章", true},  // a byte-order mark is whitespace here
      {"第〇节", true},
      {"第1部", true},
      {"第1篇", true},
      {"Chapter 12 The Road", true},
      {"CHAPTER\t3", true},
      {"chapter 3abc", true},
      {"第章", false},              // no number
      {"第1话", false},             // not one of the six words
      {"第１章", false},             // full-width digits are not numerals here
      {"第壹章", false},
      {"chapter", false},
      {"chapter one", false},
      {"chapter12", false},         // the blank is required
      {"chapters 1", false},
      {"序章", false},
      {"他说第1章写得好", false},    // not at the start
      {"第1章\u2028续", false},      // a line separator inside the title
      {"第1章 标题\u2028", true},    // ... but allowed at its end
      {"\u2028第1章", true},
      {"", false},
      {"   ", false},
      {"第12章 开始", true},
      {"第 三 回", true},
      {"第两百零一章", true},
      {"第一卷 风起", true},
      {"第〇〇七节", true},
      {"第100部", true},
      {"第十篇", true},
      {"Chapter 7", true},
      {"CHAPTER 12: Rain", true},
      {"chapter\t3", true},
      {"\u3000\u3000第一章\u3000初见\u3000", true},
      {"第十二", false},
      {"Chapter Seven", false},
      {"第廿章", false},
      {"Chapter7", false},
      {"这是第一章的正文", false},
      {"章节 1", false},
      {"第一章\u2028续", false},
      {"\xc2\x85第1章", false},  // U+0085 is not the page's whitespace
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_chapter_heading(c.line), c.heading) << c.line;
  }
}

// chapters_of uses the default name 书.txt, so a headingless book is titled 书. The cases fix that
// text before the first heading is dropped, that CR and CRLF become LF, that trimming happens,
// that empty chapters get the placeholder, and that a repeated heading, or a sentence that starts
// like a heading, each open a chapter.
TEST(SplitChapters, TableOfBooks) {
  const struct {
    const char* name;
    std::string text;
    std::vector<Expected> chapters;
  } cases[] = {
      {"two chapters, text before the first heading dropped",
       "前言\n第1章 甲\n一段。\n\n二段。\n第2章 乙\n三段。\n",
       {{"第1章 甲", "一段。\n\n二段。"}, {"第2章 乙", "三段。"}}},
      {"CRLF and CR line breaks become LF", "第1章 甲\r\n一段。\r\n二段。\r第2章 乙\r\r\n三段。",
       {{"第1章 甲", "一段。\n二段。"}, {"第2章 乙", "三段。"}}},
      {"byte-order mark before the first heading", "\xef\xbb\xbf第1章 甲\n正文",
       {{"第1章 甲", "正文"}}},
      {"empty chapters: back to back, blank, and last", "第1章 甲\n第2章 乙\n \u3000\n第3章 丙",
       {{"第1章 甲", "（本章暂无正文）"}, {"第2章 乙", "（本章暂无正文）"}, {"第3章 丙", "（本章暂无正文）"}}},
      {"heading as the last line with a line break", "第1章 甲\n正文\n第2章 乙\n",
       {{"第1章 甲", "正文"}, {"第2章 乙", "（本章暂无正文）"}}},
      {"whitespace trimmed around the title and the text", "  第1章  甲 \t\n\n\u3000\u3000正文\u3000\n\n",
       {{"第1章  甲", "正文"}}},
      {"no heading: one chapter named after the file", "\n  一段。\r\n二段。  \n", {{"书", "一段。\n二段。"}}},
      {"English headings", "Chapter 1\nIt was dark.\nCHAPTER 2: Dawn\nLight.",
       {{"Chapter 1", "It was dark."}, {"CHAPTER 2: Dawn", "Light."}}},
      {"empty file", "", {{"书", ""}}},
      {"preface dropped, an empty chapter marked",
       "序言不显示\n\n第一章 开始\n\u3000\u3000第一段。\n\u3000\u3000第二段。\n\n第二章 空\n\n第三章 结尾\n最后一句。\n",
       {{"第一章 开始", "第一段。\n\u3000\u3000第二段。"}, {"第二章 空", "（本章暂无正文）"}, {"第三章 结尾", "最后一句。"}}},
      {"a wrapped line stays cut; only the exact heading counts",
       "序章\n\u3000\u3000正文。\n第１２章\n正文。\n第一章 初见\n\u3000\u3000诸葛\n亮。",
       {{"第一章 初见", "诸葛\n亮。"}}},
      {"a repeated heading is two chapters", "前言不显示\n第三十五回 甲\n第三十五回 甲\n正文。",
       {{"第三十五回 甲", "（本章暂无正文）"}, {"第三十五回 甲", "正文。"}}},
      {"a sentence that starts like a heading is one",
       "第一章 开始\n正文。\n第四回中既将薛家母子在荣府中寄居等事略已表明，此回则暂不能写矣。\n第二章\n正文。",
       {{"第一章 开始", "正文。"},
        {"第四回中既将薛家母子在荣府中寄居等事略已表明，此回则暂不能写矣。", "（本章暂无正文）"},
        {"第二章", "正文。"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chapters_of(c.text), c.chapters) << c.name;
  }
}

// The title is the file name without its last extension, so archive.tar.gz gives archive.tar. A
// name ending in a dot is kept whole, and .txt, which would leave nothing, falls back to 正文.
TEST(SplitChapters, BookNameWithoutHeadings) {
  const struct {
    const char* file;
    const char* title;
  } cases[] = {{"第一卷.txt", "第一卷"}, {"archive.tar.gz", "archive.tar"}, {".txt", "正文"}, {"notes", "notes"},
               {"本地小说", "本地小说"}, {"name.", "name."}};
  for (const auto& c : cases) {
    EXPECT_EQ(chapters_of("\r\n  一段文字。\r\n二段。\r\n", c.file), (std::vector<Expected>{{c.title, "一段文字。\n二段。"}}))
        << c.file;
  }
}

// Ten contents entries written 第00N回 and ten body headings written in Chinese numerals all match
// the exact rule. The book therefore has 20 chapters, and the first ten are empty.
TEST(SplitChapters, ATableOfContentsGivesEmptyChaptersFirst) {
  std::string text = "红楼梦\n作者：曹雪芹\n\n目录\n";
  for (int i = 1; i <= 10; ++i) text += "第00" + std::to_string(i) + "回 标题" + std::to_string(i) + "\n";
  text += "\n";
  static const char* kNumbers[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
  for (int i = 0; i < 10; ++i) text += std::string("第") + kNumbers[i] + "回 标题" + std::to_string(i + 1) + "\n正文。\n\n";
  const LocalBook book = split_chapters(text, "红楼梦.txt");
  ASSERT_EQ(book.chapters.size(), 20u);
  EXPECT_EQ(chapter_text(book, 0), kEmptyChapter);
  EXPECT_EQ(chapter_text(book, 10), "正文。");
  EXPECT_EQ(book.chapters[10].line, 15u);
}

// The expected title is 第1章 and its blank (4 units), then kTitleLength − 5 copies of 长, then the
// ellipsis: kTitleLength units in all. The body after the heading is untouched.
TEST(SplitChapters, AHeadingOfMegabytesGivesATitleOfAFewHundredUnits) {
  std::string heading = "第1章 ";
  for (int i = 0; i < 2'000'000; ++i) heading += "长";
  const auto chapters = chapters_of(heading + "\n正文一\n第2章 短\n正文二");
  ASSERT_EQ(chapters.size(), 2u);
  std::string title = "第1章 ";
  for (std::size_t i = 0; i < kTitleLength - 5; ++i) title += "长";
  EXPECT_EQ(chapters[0].title, title + "…");
  EXPECT_EQ(chapters[0].text, "正文一");
  EXPECT_EQ(chapters[1].title, "第2章 短");
}

TEST(SplitChapters, LongTitlesAreCutWithoutSplittingAPair) {
  const std::string pad(kTitleLength - 4, 'x');
  // 302 units, cut to 299 and "…": unit 299 would be the second half of the pair.
  const auto cut = chapters_of("第1章" + pad.substr(0, pad.size() - 1) + "\xf0\x9f\x98\x80" + "y\n正文");
  ASSERT_EQ(cut.size(), 1u);
  // The pair is dropped whole rather than cut in half before the ellipsis, so this title is
  // kTitleLength − 1 units long.
  EXPECT_EQ(cut[0].title, "第1章" + pad.substr(0, pad.size() - 1) + "\xe2\x80\xa6");
  // 第1章 (3 units), the full pad and y add up to exactly kTitleLength units, so nothing is cut.
  const auto kept = chapters_of("第1章" + pad + "y\n正文");
  EXPECT_EQ(kept[0].title, "第1章" + pad + "y") << "exactly the limit";
}

TEST(SplitChapters, HeadingLinesCountedAsThePageCountsThem) {
  const LocalBook book = split_chapters("序\r\n\r第1章\n\n第2章\r\n正文", "书.txt");
  ASSERT_EQ(book.chapters.size(), 2u);
  EXPECT_EQ(book.chapters[0].line, 2u);
  EXPECT_EQ(book.chapters[1].line, 4u);
  EXPECT_EQ(split_chapters("无标题", "x").chapters.at(0).line, 0u);
}

}  // namespace
}  // namespace sornel::local
