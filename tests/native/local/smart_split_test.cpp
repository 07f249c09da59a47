/*
 * Tests split_smart_chapters, the heading reader behind it and search over its output, mostly
 * beside the exact split_chapters for contrast. Small builders make the books: join and
 * replace_all edit strings, wrap and wrap_words hard-wrap paragraphs, book_with_contents lays out
 * a title page, a contents list and ten Chinese-numeral chapters, and full_width_digits makes
 * wide-digit variants. A SmartSplit carries the book plus exact_starts, the start lines of the
 * exact split's chapters, which the tests compare with each smart chapter's line. The later tests
 * pin down the numeral reader, page_number_text and the heading keys that decide which headings
 * count as repeats.
 */
#include "local/smart_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "local/book_search.h"
#include "local/page_text.h"
#include "local/smart_heading.h"
#include "text/unicode.h"

namespace sornel::local {
namespace {

// Chinese numerals one to twelve, indexed from 0.
const std::vector<std::string> kCn = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "十一", "十二"};
// An indented prose line; kProseTrimmed is the same line as a chapter body shows it, without the
// two leading ideographic spaces.
const std::string kProse = "\u3000\u3000夜色很深，风从山谷里吹来，远处的灯火一盏一盏熄灭。";
const std::string kProseTrimmed = "夜色很深，风从山谷里吹来，远处的灯火一盏一盏熄灭。";

// The separator goes only between parts, never at the ends; an empty vector gives an empty string.
std::string join(const std::vector<std::string>& parts, const std::string& between = "\n") {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? between : "") + parts[i];
  return out;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so replacing "\n" with "\r\n" does not match the
  // new "\n" again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Cuts a paragraph into lines of a fixed number of characters, as hard-wrapped files do.
std::string wrap(const std::string& paragraph, std::size_t width) {
  std::string out;
  std::size_t count = 0;
  // Counts code points, not bytes: next_code_point moves at past one whole character. With width
  // 16, a line break goes before the characters at index 16, 32 and so on.
  for (std::size_t at = 0; at < paragraph.size();) {
    const std::size_t from = at;
    text::next_code_point(paragraph, at);
    if (count > 0 && count % width == 0) out += "\n";
    out += paragraph.substr(from, at - from);
    ++count;
  }
  return out;
}

// Lines of at most `width` characters, broken at blanks, as an English text is wrapped.
std::string wrap_words(const std::string& paragraph, std::size_t width) {
  std::string out;
  for (std::size_t at = 0; at < paragraph.size();) {
    // Starts from the longest piece that fits and backs up to a blank. The blank is then skipped
    // by at += length + 1, and a final piece that reaches the end is taken whole.
    std::size_t length = std::min(width, paragraph.size() - at);
    while (at + length < paragraph.size() && paragraph[at + length] != ' ') --length;
    out += paragraph.substr(at, length) + "\n";
    at += length + 1;
  }
  // Drops the line break added after the last piece.
  out.pop_back();
  return out;
}

SmartSplit split(const std::string& text, const std::string& name = "a.txt") { return split_smart_chapters(text, name); }

std::vector<std::string> titles(const SmartSplit& book) {
  std::vector<std::string> out;
  for (const auto& chapter : book.book.chapters) out.push_back(chapter.title);
  return out;
}

// Returns an owned copy, so it can be called on a temporary SmartSplit.
std::string text_of(const SmartSplit& book, std::size_t index) { return std::string(chapter_text(book.book, index)); }

// A book whose body uses Chinese numerals; the contents, if any, come first.
std::string book_with_contents(const std::vector<std::string>& contents, const std::string& between = "\n") {
  std::vector<std::string> body;
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i + 1);
    body.push_back("第" + kCn[i] + "回 标题" + n + "\n" + kProse + "第" + n + "回。\n");
  }
  return "红楼梦\n作者：曹雪芹\n\n目录\n" + join(contents) + "\n" + between + join(body);
}

std::vector<std::string> digit_contents() {
  std::vector<std::string> out;
  for (int i = 1; i <= 10; ++i) {
    std::string number = std::to_string(i);
    // Pads to three digits: 1 becomes 001 and 10 becomes 010.
    number.insert(0, 3 - number.size(), '0');
    out.push_back("第" + number + "回 标题" + std::to_string(i));
  }
  return out;
}

// The body headings exactly as book_with_contents writes them, and so the titles a correct smart
// split must return.
std::vector<std::string> body_titles() {
  std::vector<std::string> out;
  for (int i = 0; i < 10; ++i) out.push_back("第" + kCn[i] + "回 标题" + std::to_string(i + 1));
  return out;
}

std::string full_width_digits(std::string text) {
  for (char d = '0'; d <= '9'; ++d) {
    std::string wide;
    // Maps each ASCII digit to the full-width digit at the same offset from U+FF10. Replacing one
    // digit at a time works because the UTF-8 bytes of a full-width digit contain no ASCII digit.
    text::append_code_point(wide, U'０' + static_cast<char32_t>(d - '0'));
    text = replace_all(text, std::string(1, d), wide);
  }
  return text;
}

// Every form of contents must leave only the ten body chapters. The sixth chapter's body must be
// its own prose, so no entry was taken as a chapter or merged into one.
TEST(SmartSplit, ATableOfContentsIsNotSplitIntoChapters) {
  std::vector<std::string> spaced;
  for (const auto& entry : digit_contents()) spaced.push_back(entry + "\n");
  std::vector<std::string> wide;
  for (const auto& entry : digit_contents()) wide.push_back(full_width_digits(entry));
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"digits before Chinese numerals", book_with_contents(digit_contents())},
      {"no blank line before the body", book_with_contents(digit_contents(), "")},
      {"full-width digits", book_with_contents(wide)},
      {"blank lines between entries", book_with_contents(spaced)},
      {"the same form as the body", book_with_contents(body_titles())},
      {"only some entries, titles differ", book_with_contents({"第一回", "第二回", "第三回"})},
  };
  for (const auto& c : cases) {
    const SmartSplit book = split(c.text, "红楼梦.txt");
    EXPECT_EQ(titles(book), body_titles()) << c.name;
    EXPECT_EQ(text_of(book, 5), kProseTrimmed + "第6回。") << c.name;
  }
}

// Four headings, none of them repeated later, are all chapters even though the first two have no
// text; those two get the empty-chapter placeholder.
TEST(SmartSplit, HeadingsInARowThatDoNotComeAgainAreChapters) {
  const SmartSplit book =
      split("第一章 甲\n第二章 乙\n\n第三章 丙\n" + kProse + "\n第四章 丁\n" + kProse);
  EXPECT_EQ(titles(book), (std::vector<std::string>{"第一章 甲", "第二章 乙", "第三章 丙", "第四章 丁"}));
  EXPECT_EQ(text_of(book, 0), "（本章暂无正文）");
  EXPECT_EQ(text_of(book, 1), "（本章暂无正文）");
  // One section per chapter, numbered again in each: not a table of contents.
  const std::string sections = "第一章 甲\n第一节\n" + kProse + "\n第二节\n" + kProse + "\n第二章 乙\n第一节\n" + kProse +
                               "\n第二节\n" + kProse;
  // Two chapters plus two sections in each gives 6.
  EXPECT_EQ(split(sections).book.chapters.size(), 6u);
}

// Each sentence, set between prose lines, must stay in chapter one's body. Each heading must open
// a second chapter, even when it has punctuation or is long.
TEST(SmartSplit, AHeadingCandidateThatReadsAsABodySentenceIsText) {
  const char* sentences[] = {
      "第四回中既将薛家母子在荣府中寄居等事略已表明，此回则暂不能写矣。",
      "第三章的时候，",
      "第一百回里写着许多人物的去处他们各有各的结局而作者一一交代得清清楚楚毫无遗漏的地方",
      "后记得那天的雨下得很大",
      "序章里面的人物",
  };
  for (const std::string sentence : sentences) {
    const SmartSplit book = split("第一章 开始\n" + kProse + "\n" + sentence + "\n" + kProse + "\n第二章 继续\n" + kProse);
    EXPECT_EQ(titles(book), (std::vector<std::string>{"第一章 开始", "第二章 继续"})) << sentence;
    EXPECT_NE(text_of(book, 0).find(sentence), std::string::npos) << sentence;
  }
  const char* headings[] = {
      "第5章 你是谁？",
      "第一回 甄士隐梦幻识通灵，贾雨村风尘怀闺秀",
      "第12章 好！",
      "Chapter 12: In Which Our Hero Finds the Secret of the Old Lighthouse",
      "CHAPTER IV. THE RAIN",
  };
  for (const std::string heading : headings) {
    const SmartSplit book = split("第一章 开始\n" + kProse + "\n" + heading + "\n" + kProse);
    EXPECT_EQ(titles(book), (std::vector<std::string>{"第一章 开始", heading})) << heading;
  }
}

// A book writes its headings one way: lines in the prose that start like a
// heading but stand indented as prose, with the name run on after the number,
// are prose; a heading that differs in one way only stays a heading.
TEST(SmartSplit, ALineThatBreaksTheBooksHeadingFormIsProse) {
  // The in_prose lines start like a heading (第N回) but use the prose indent and run straight on
  // after 回. The headings use heading_indent and a separator instead.
  struct Case {
    const char* name;
    std::string heading_indent;
    std::string separator;  // after 第N回
    std::string prose_indent;
  };
  const Case cases[] = {
      {"at the line start, two blanks after the number", "", "  ", "    "},
      {"indented by ideographic spaces, one after the number", "\u3000\u3000", "\u3000", "    "},
      {"at the line start, a colon after the number", "", "：", "\u3000\u3000"},
  };
  const char* in_prose[] = {"第四回中既将薛家母子……此回则暂不能写矣．", "第一一九回中乡魁宝玉却尘缘沐皇恩贾家延世泽——"};
  for (const Case& c : cases) {
    std::string text = c.prose_indent + "此书乃作者自云曾历过一番梦幻之后，故将真事隐去。\n";
    // The opening prose line becomes a chapter titled 前言, ahead of the twelve headings.
    std::vector<std::string> expected{"前言"};
    for (int i = 0; i < 12; ++i) {
      const std::string heading = "第" + kCn[i] + "回" + c.separator + "名字" + std::to_string(i + 1) + "  又一名字";
      // Titles are expected trimmed, because the heading indent is not part of a title.
      expected.push_back(std::string(trim_page_whitespace(heading)));
      text += c.heading_indent + heading + "\n" + c.prose_indent + "夜色很深，风从山谷里吹来，远处的灯火一盏一盏熄灭。\n";
      // The lines go after 第四回 and 第十回. Counting 前言 as chapter 0, those are chapters 4 and 10, the
      // bodies checked below.
      if (i == 3 || i == 9) text += c.prose_indent + in_prose[i == 3 ? 0 : 1] + "\n";
      text += c.prose_indent + "他揉了揉眼睛。\n";
    }
    const SmartSplit book = split(text);
    EXPECT_EQ(titles(book), expected) << c.name;
    EXPECT_NE(text_of(book, 4).find(in_prose[0]), std::string::npos) << c.name;
    EXPECT_NE(text_of(book, 10).find(in_prose[1]), std::string::npos) << c.name;
  }
  // A heading set apart in one way only (indented, or run on) is still a heading.
  for (const std::string odd : {"\u3000\u3000第五回 名字5", "第五回名字5"}) {
    std::string text;
    for (int i = 0; i < 12; ++i) {
      // Only the fifth heading, index 4, differs from the others.
      text += (i == 4 ? odd : "第" + kCn[i] + "回 名字" + std::to_string(i + 1)) + "\n" + kProse + "\n";
    }
    const SmartSplit book = split(text);
    ASSERT_EQ(book.book.chapters.size(), 12u) << odd;
    EXPECT_EQ(book.book.chapters[4].title, trim_page_whitespace(odd)) << odd;
  }
  // Too few headings teach no form.
  const SmartSplit few = split("第一回  名字\n" + kProse + "\n    第二回中说的是别的事情……\n" + kProse + "\n第三回  名字\n" + kProse);
  EXPECT_EQ(few.book.chapters.size(), 3u);
}

TEST(SmartSplit, AHeadingLikeLineThatContinuesAWrappedParagraphIsText) {
  const std::vector<std::string> lines = {"\u3000\u3000他把书翻得很快，从头一直翻到", "了很后面的地方，又往回翻了几页，",
                                          "最后他停在了夹着书签的地方，翻到"};
  // The wrapped lines end mid-sentence with no closing punctuation. The heading-like line after
  // them is joined to 翻到 with nothing between, as the search below expects.
  const std::string text =
      "第一章 开始\n" + join(lines) + "\n第三章的那一页才停下来\n" + kProse + "\n\n第二章 继续\n" + kProse;
  const SmartSplit book = split(text);
  EXPECT_EQ(titles(book), (std::vector<std::string>{"第一章 开始", "第二章 继续"}));
  EXPECT_NE(text_of(book, 0).find("翻到第三章的那一页才停下来"), std::string::npos) << text_of(book, 0);
}

TEST(SmartSplit, AHeadingRepeatedOneAfterTheOtherGivesOneChapter) {
  const struct {
    const char* name;
    std::string lines;
  } cases[] = {
      {"on the next line", "第三十五回 白玉钏亲尝莲叶羹\n第三十五回 白玉钏亲尝莲叶羹"},
      {"with a blank between", "第三十五回 白玉钏亲尝莲叶羹\n\n第三十五回 白玉钏亲尝莲叶羹"},
      {"digits the second time", "第三十五回 白玉钏亲尝莲叶羹\n第35回 白玉钏亲尝莲叶羹"},
      {"text before the repeat", "第三十五回 白玉钏亲尝莲叶羹\n" + kProse + "\n第三十五回\u3000白玉钏亲尝莲叶羹"},
  };
  for (const auto& c : cases) {
    // The repeat, written in any of these ways, gives one chapter, and its body runs on to 后半。.
    const SmartSplit book = split("第三十四回 情中情因情感妹妹\n" + kProse + "\n" + c.lines + "\n" + kProse +
                                  "后半。\n第三十六回 绣鸳鸯梦兆绛芸轩\n" + kProse);
    ASSERT_EQ(book.book.chapters.size(), 3u) << c.name;
    EXPECT_EQ(book.book.chapters[1].title, "第三十五回 白玉钏亲尝莲叶羹") << c.name;
    const std::string body = text_of(book, 1);
    // 后半。 is three characters of 3 UTF-8 bytes each, so the last 9 bytes of the body must be
    // exactly that.
    EXPECT_EQ(body.substr(body.size() - 9), "后半。") << c.name;
  }
  // The same number with different words, 上 and 下, gives two chapters.
  EXPECT_EQ(split("第一章 上\n" + kProse + "\n第一章 下\n" + kProse).book.chapters.size(), 2u);
}

TEST(SmartSplit, MoreHeadingFormsCount) {
  const char* forms[] = {"第１２章 全角", "序章", "序章 开端", "楔子",          "引子",   "尾声",
                         "后记",          "番外", "番外一 旧事", "番外篇：山中", "终章",   "Prologue",
                         "Chapter Seven", "第壹章 大写"};
  for (const std::string form : forms) {
    // Each form, followed by prose and then 第三章, must become the first chapter's title, with that
    // prose as its whole body.
    const SmartSplit book = split(form + "\n" + kProse + "\n\n第三章 后来\n" + kProse);
    EXPECT_EQ(titles(book), (std::vector<std::string>{form, "第三章 后来"})) << form;
    EXPECT_EQ(text_of(book, 0), kProseTrimmed) << form;
  }
}

// A volume line followed directly by a chapter heading, even across a blank line, merges with it
// into one title joined by a blank. 第三卷 后记 followed by prose is a chapter of its own, and 卷四 with
// a long name stays text.
TEST(SmartSplit, VolumeLinesFollowedByAChapterNameThatChaptersVolume) {
  const std::string text = join({"卷一 风起", "第一章 初见", kProse, "第二章 再见", kProse, "第二卷 云涌", "", "第三章 远行",
                                 kProse, "上卷", "第四章 归来", kProse, "第三卷 后记", kProse, "卷四 不是卷名的一行", kProse});
  const SmartSplit book = split(text);
  EXPECT_EQ(titles(book), (std::vector<std::string>{"卷一 风起 第一章 初见", "第二章 再见", "第二卷 云涌 第三章 远行",
                                                    "上卷 第四章 归来", "第三卷 后记"}));
  EXPECT_EQ(text_of(book, 1), kProseTrimmed) << "the next volume's line is not in the chapter before it";
  // A 卷 line followed by text stays a chapter, as in the exact split; a bare 卷四 line is text.
  EXPECT_NE(text_of(book, 4).find("卷四 不是卷名的一行"), std::string::npos);
}

// Prose before the first heading becomes a 前言 chapter. A title page alone, or a title page with a
// contents list, adds no chapter.
TEST(SmartSplit, ProseBeforeTheFirstHeadingIsAFirstChapter) {
  const std::string preface =
      "\u3000\u3000这本书写于一个很冷的冬天，那时候我住在山里，每天只能听见风声。\n\u3000\u3000谨以此书献给我的母亲。";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> titles;
  } cases[] = {
      {"preface", "山海\n作者：无名\n\n" + preface + "\n\n第一章 开始\n" + kProse, {"前言", "第一章 开始"}},
      {"title page", "山海\n作者：无名\n\n\n第一章 开始\n" + kProse, {"第一章 开始"}},
      {"title page and contents",
       "山海\n作者：无名\n目录\n第1章 开始\n第2章 结束\n\n第一章 开始\n" + kProse + "\n第二章 结束\n" + kProse,
       {"第一章 开始", "第二章 结束"}},
      {"preface and contents",
       preface + "\n目录\n第1章 开始\n第2章 结束\n第一章 开始\n" + kProse + "\n第二章 结束\n" + kProse,
       {"前言", "第一章 开始", "第二章 结束"}},
  };
  for (const auto& c : cases) {
    const SmartSplit book = split(c.text, "山海.txt");
    EXPECT_EQ(titles(book), c.titles) << c.name;
    if (c.titles[0] == "前言") {
      EXPECT_NE(text_of(book, 0).find("谨以此书献给我的母亲。"), std::string::npos) << c.name;
      EXPECT_EQ(text_of(book, 0).find("第1章"), std::string::npos) << c.name << ": the contents stay out";
    }
  }
  // The preface can be searched.
  const auto hits = find_hits(split(cases[0].text, "山海.txt").book, "母亲");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].chapter, 0u);
}

TEST(SmartSplit, HardWrappedLinesAreJoinedParagraphsStayParagraphs) {
  const std::string first =
      "\u3000\u3000滚滚长江东逝水，浪花淘尽英雄。是非成败转头空，青山依旧在，几度夕阳红。白发渔樵江渚上，惯看秋月春风。";
  const std::string second =
      "\u3000\u3000一壶浊酒喜相逢，古今多少事，都付笑谈中。话说天下大势，分久必合，合久必分。诸葛亮出山以后，天下三分。";
  const std::string chinese = "第一回 宴桃园\n" + wrap(first, 16) + "\n" + wrap(second, 16);
  // Guards the fixture: wrapping at 16 characters must split 秋月 across two lines.
  ASSERT_NE(chinese.find("秋\n月"), std::string::npos) << "the fixture cuts a phrase";
  const std::vector<std::string> latin_paragraphs = {
      "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of foolishness, "
      "it was the epoch of belief.",
      "There were a king with a large jaw and a queen with a plain face, on the throne of England.",
  };
  const std::string latin =
      "Chapter 1 The Period\n\n" + wrap_words(latin_paragraphs[0], 60) + "\n\n" + wrap_words(latin_paragraphs[1], 60);
  // substr(6) drops the first paragraph's two ideographic spaces (3 bytes each), which the trimmed
  // body loses. The second paragraph keeps its indent after its line break.
  const std::string joined = first.substr(6) + "\n" + second;
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"Chinese, indented paragraphs", chinese, joined},
      {"English, blank lines between paragraphs", latin, join(latin_paragraphs, "\n\n")},
      {"CR LF line ends", replace_all(chinese, "\n", "\r\n"), joined},
  };
  for (const auto& c : cases) {
    const SmartSplit book = split(c.text);
    ASSERT_EQ(book.book.chapters.size(), 1u) << c.name;
    EXPECT_EQ(text_of(book, 0), c.expected) << c.name;
  }
  // A word cut by the wrap is found by the search.
  const std::string cut = "第一回 宴桃园\n\u3000\u3000却说那一日刘备关羽张飞三人同去拜访诸葛\n亮，只见门前一童子。";
  // In the exact split this search finds nothing; the joined body lets 诸葛亮 match across the wrap.
  EXPECT_EQ(find_hits(split(cut).book, "诸葛亮").size(), 1u);
}

TEST(SmartSplit, LinesThatTheWrapDidNotCutKeepTheirLineBreaks) {
  const std::string poem = "\u3000\u3000有诗为证：\n床前明月光\n疑是地上霜\n举头望明月\n低头思故乡";
  std::string long_paragraph = "\u3000\u3000";
  for (int i = 0; i < 8; ++i) long_paragraph += "风从山谷里吹来带着潮湿的泥土气息远处的灯火";
  const std::string wrapped = wrap(long_paragraph + "熄灭了。", 18);
  const std::string unwrapped = join({"他说", "我们走吧", "“好。”", "求收藏", "明天再来。"});
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"short lines in a wrapped book", wrapped + "\n" + poem,
       replace_all(wrapped, "\n", "").substr(6) + "\n" + poem},
      {"a book of one paragraph per line", unwrapped, unwrapped},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(split(c.text), 0), c.expected) << c.name;
}

TEST(SmartSplit, ABookWithoutHeadingsStaysOneChapterNamedAfterTheFile) {
  const struct {
    const char* file;
    const char* title;
  } cases[] = {{"第一卷.txt", "第一卷"}, {".txt", "正文"}};
  // Without headings the whole text, title page included, is one chapter.
  const std::string text = "山海\n作者：无名\n\n" + kProse + "\n" + kProse;
  for (const auto& c : cases) {
    const SmartSplit book = split(text, c.file);
    EXPECT_EQ(titles(book), std::vector<std::string>{c.title});
    EXPECT_EQ(text_of(book, 0), text.substr(0, text.size()));
  }
  // An empty file gives one empty chapter titled after the file name without its extension.
  const SmartSplit empty = split("", "空.txt");
  EXPECT_EQ(titles(empty), std::vector<std::string>{"空"});
  EXPECT_EQ(text_of(empty, 0), "");
}

TEST(SmartSplit, ReadsOtherwiseThanTheExactSplit) {
  const std::string fixtures[] = {
      book_with_contents(digit_contents()),
      "第一章 开始\n" + kProse + "\n第四回中既将薛家母子在荣府中寄居等事略已表明，此回则暂不能写矣。\n第二章\n" + kProse,
      "前言不显示\n第三十五回 甲\n第三十五回 甲\n" + kProse,
      "序章\n" + kProse + "\n第１２章\n" + kProse + "\n第一章 初见\n\u3000\u3000诸葛\n亮。",
  };
  // Per fixture: the contents are not chapters (10 against 20), a body sentence stays text (2
  // against 3), a repeated heading is merged (1 against 2), and full-width and 序章 headings are
  // found (3 against 1).
  const std::size_t smart[] = {10, 2, 1, 3};
  const std::size_t exact[] = {20, 3, 2, 1};
  for (std::size_t i = 0; i < std::size(fixtures); ++i) {
    EXPECT_EQ(split(fixtures[i], "书.txt").book.chapters.size(), smart[i]) << i;
    EXPECT_EQ(split_chapters(fixtures[i], "书.txt").chapters.size(), exact[i]) << i;
  }
  EXPECT_EQ(titles(split(fixtures[3], "书.txt")), (std::vector<std::string>{"序章", "第１２章", "第一章 初见"}));
}

TEST(SmartSplit, EachChapterKnowsItsLineInBothSplits) {
  // The lines the page maps a chapter between the views with.
  const SmartSplit book = split(book_with_contents(digit_contents()));
  std::vector<std::size_t> smart;
  for (const auto& chapter : book.book.chapters) smart.push_back(chapter.line);
  EXPECT_EQ(smart, (std::vector<std::size_t>{15, 18, 21, 24, 27, 30, 33, 36, 39, 42}));
  EXPECT_EQ(book.exact_starts,
            (std::vector<std::size_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42}));
  const SmartSplit prefaced = split(kProse + "\n" + kProse + "\n第一章 甲\n" + kProse + "\n第二章 乙\n" + kProse);
  EXPECT_EQ(titles(prefaced), (std::vector<std::string>{"前言", "第一章 甲", "第二章 乙"}));
  EXPECT_EQ(prefaced.book.chapters[0].line, 0u);
  EXPECT_EQ(prefaced.exact_starts, (std::vector<std::size_t>{2, 4}));
  // Without exact headings the exact split is one chapter from the first line.
  EXPECT_EQ(split("序章\n" + kProse).exact_starts, std::vector<std::size_t>{0});
}

TEST(SmartSplit, SearchOffsetsCountUtf16UnitsOfTheJoinedText) {
  // 𠀀 takes two units; the wrap join leaves nothing between CJK characters.
  const std::string text = "第一回 甲\n" + wrap("\u3000\u3000𠀀" + std::string(kProseTrimmed) + kProseTrimmed + "诸葛亮。", 20);
  const auto hits = find_hits(split(text).book, "诸葛亮");
  ASSERT_EQ(hits.size(), 1u);
  // The indent is trimmed, 𠀀 counts as 2 units, and kProseTrimmed is 25 BMP characters written
  // twice, so the offset is 2 + 50.
  EXPECT_EQ(hits[0].offset, 2u + 25 * 2);
}

// Each text reads as its value; NAN: no number.
template <typename Cases>
void expect_number_values(const Cases& cases) {
  for (const auto& c : cases) {
    const auto value = heading_number_value(c.text);
    // NaN never compares equal, so isnan picks the branch that expects no value.
    if (std::isnan(c.value)) {
      EXPECT_FALSE(value.has_value()) << c.text;
    } else {
      ASSERT_TRUE(value.has_value()) << c.text;
      EXPECT_EQ(*value, c.value) << c.text;
    }
  }
}

// Digits (full-width ones too), Chinese numerals with units and zeros, 壹佰, Roman numerals and
// English number words all read; a non-numeral, or digits mixed with Chinese numerals, gives no
// value.
TEST(HeadingNumber, Values) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"12", 12},         {"００７", 7},   {"十", 10},   {"十二", 12},  {"二十", 20},
               {"一百零五", 105},  {"两百零一", 201}, {"一千二百三十四", 1234}, {"一〇一", 101},
               {"三万", 30000},    {"壹佰", 100},   {"iv", 4},    {"xii", 12},   {"seven", 7},
               {"天", NAN},        {"1二", NAN}};
  expect_number_values(cases);
}

TEST(HeadingNumber, WrittenAsThePageWritesNumbers) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {9007199254740993.0, "9007199254740992"},
               {1e20, "100000000000000000000"},
               {123456789012345678901.0, "123456789012345680000"},
               {1e21, "1e+21"},
               {123456789012345678901234.0, "1.2345678901234569e+23"},
               {99999999999999999999999.0, "1e+23"},
               {INFINITY, "Infinity"}};
  // Below 1e21 the integer is written in full, with digits beyond double precision shown as zeros
  // (123456789012345678901 gives 123456789012345680000). From 1e21 on, exponent form is used.
  // 9007199254740993 is not a double, so it is written as …992.
  for (const auto& c : cases) EXPECT_EQ(page_number_text(c.value), c.text) << c.text;
  // Long numbers are told apart only as far as a double holds them.
  EXPECT_EQ(read_smart_heading("第12345678901234567890章")->key, "章12345678901234567000");
  EXPECT_EQ(read_smart_heading("第12345678901234567891章")->key, "章12345678901234567000");
}

// For each title, key, same, volume and chapter computed from a HeadingMark plus the title must
// match read_smart_heading's. Over every pair of titles, same_heading_key must follow key
// equality, and equal keys must hash alike.
TEST(HeadingKey, PartsCompareAsTheWrittenKeys) {
  // Every pair of these: the parts compare (and hash) as the written keys do.
  const std::vector<std::string> titles = {
      "第12章", "第１２章", "第十二章", "第拾贰章", "第 12 章 石谷", "第12节", "第12回", "第12卷", "第12部",
      "第12篇", "第1二章", "第1二章 甲", "第一〇一章", "第101章", "第两百零一章", "第201章",
      "第12345678901234567890章", "第12345678901234567891章", "第123456789012345章", "第1234567890123456章",
      "第９００７１９９２５４７４０９９３章", "第9007199254740992章", "Chapter 12", "CHAPTER 12", "Chapter XII",
      "chapter xii", "Chapter twelve", "Chapter Twelve", "序章", "序章 12", "序章12", "序章十二", "序章1二",
      "楔子", "尾声", "终章", "Prologue", "prologue", "Epilogue", "卷12", "卷１２", "卷十二", "上卷", "下部",
      "Volume 12", "volume 12", "Book XII", "Part xii", "第12章甲", "第12章 甲", "第12章：甲"};
  struct Read {
    std::string title;
    HeadingMark mark;
    SmartHeading heading;
  };
  std::vector<Read> reads;
  for (const auto& title : titles) {
    const auto mark = read_heading_mark(title);
    const auto heading = read_smart_heading(title);
    ASSERT_TRUE(mark.has_value() && heading.has_value()) << title;
    EXPECT_EQ(heading_key(*mark, title), heading->key) << title;
    EXPECT_EQ(heading_same(*mark, title), heading->same) << title;
    EXPECT_EQ(mark->volume, heading->volume) << title;
    EXPECT_EQ(mark->chapter, heading->chapter) << title;
    reads.push_back({title, *mark, *heading});
  }
  std::size_t same = 0;
  for (const auto& a : reads) {
    for (const auto& b : reads) {
      const bool equal = a.heading.key == b.heading.key;
      // Counts ordered pairs of different titles, so each unordered pair sharing a key adds 2.
      same += equal && a.title != b.title ? 1 : 0;
      EXPECT_EQ(same_heading_key(a.mark, a.title, b.mark, b.title), equal) << a.title << " / " << b.title;
      if (equal) {
        EXPECT_EQ(heading_key_hash(a.mark, a.title), heading_key_hash(b.mark, b.title)) << a.title;
      }
    }
  }
  // Not a table of strangers: many titles share a key.
  EXPECT_GE(same, 40u);
}

TEST(HeadingNumber, ShortAndLongDigitRunsAndMixedNumeralsReadAlike) {
  // Fifteen digits are read directly, longer runs as strtod reads them.
  const struct {
    const char* text;
    double value;
  } cases[] = {{"123456789012345", 123456789012345.0}, {"1234567890123456", 1234567890123456.0},
               {"12345678901234567891", 12345678901234567891.0}, {"１2", 12}, {"０", 0},
               {"二十一万", 210000}, {"十万零一", 100001}, {"x", 10}, {"y", NAN}, {"", NAN}, {"一x", NAN}, {"１二", NAN}};
  expect_number_values(cases);
}

TEST(HeadingNumber, AZeroWrittenWithALookAlikeCountsInsideANumeral) {
  // nullptr: no heading (the sign does not continue a numeral); "" : no change to the exact key.
  const struct {
    const char* line;
    const char* key;
  } cases[] = {{"第一○回 甲", "回10"},   {"第一○○回 甲", "回100"},  {"第二◯回", "回20"},
               {"第一Ｏ一章", "章101"},  {"第三ｏ章", "章30"},     {"第四O回", "回40"},
               {"第五0回", "回50"},      {"第六０回", "回60"},     {"第一Ο一回", "回101"},
               {"第一О回", "回10"},      {"第一百○五回", "回105"}, {"第壹佰○贰回", "回102"},
               {"第一〇回", "回10"},     {"第一零一回", "回101"},
               // Only after a digit or unit of the numeral: elsewhere the sign is itself.
               {"第○回", nullptr},      {"第O回", nullptr},       {"第1○回", nullptr},
               {"第十回 ○○", "回10"},   {"卷一○ 上", "volume一〇"}};
  for (const auto& c : cases) {
    const auto heading = read_smart_heading(c.line);
    if (c.key == nullptr) {
      EXPECT_FALSE(heading.has_value()) << c.line;
    } else {
      ASSERT_TRUE(heading.has_value()) << c.line;
      EXPECT_EQ(heading->key, c.key) << c.line;
    }
  }
  // Repeats are told by the same key and words, whichever zero is written.
  EXPECT_EQ(read_smart_heading("第一○回 甲")->same, read_smart_heading("第一〇回 甲")->same);
}

TEST(SmartSplit, HeadingsWithALookAlikeZeroAreChaptersKeepingTheirText) {
  // A book that writes every tenth 回 with ○: the exact rule misses those, the smart one does not.
  std::string text;
  std::vector<std::string> expected;
  for (int n = 1; n <= 21; ++n) {
    // Chapters 10 and 20 are written with ○ (一○, 二○), so the exact rule finds 21 − 2 = 19
    // headings, which the exact_starts count matches.
    std::string number = n < 10 ? kCn[n - 1] : n == 10 ? "一○" : n == 20 ? "二○" : n < 20 ? "一" + kCn[n - 11] : "二一";
    expected.push_back("第" + number + "回 题" + std::to_string(n));
    text += expected.back() + "\n" + kProse + "\n";
  }
  const SmartSplit book = split(text);
  EXPECT_EQ(titles(book), expected);
  EXPECT_EQ(text_of(book, 9), kProseTrimmed);
  EXPECT_EQ(book.exact_starts.size(), 19u);
  EXPECT_EQ(split_chapters(text, "a.txt").chapters.size(), 19u);
}

}  // namespace
}  // namespace sornel::local
