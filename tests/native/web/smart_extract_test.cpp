// The smart reading of chapter pages and catalogs, on made-up pages in the
// layouts novel sites commonly use.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "url/url.h"
#include "web/extract_page.h"
#include "web/smart/chapter_heading.h"
#include "web/smart/furniture.h"
#include "web/smart/mojibake.h"
#include "web/smart/phrase_set.h"
#include "web/smart/smart_catalog.h"
#include "web/smart/smart_page.h"

namespace sornel::web::smart {
namespace {

// Parses a fixture address and marks the test failed, naming the text, when it does not parse;
// every caller here passes a well-formed absolute address.
url::URL address(const std::string& text) {
  auto url = url::parse(text);
  EXPECT_TRUE(url) << text;
  return *url;
}

// Splits extracted text at newlines so whole paragraphs can be compared; getline drops the final
// newline, so "a\nb\n" gives two lines and not a third empty one.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  return out;
}

// Prose the fixtures share: three paragraphs of a chapter.
constexpr const char* kFirst = "林动推开院门，冷风夹着雪花扑面而来，他不由得缩了缩脖子。";
constexpr const char* kSecond = "“小师弟，你又起晚了！”院中的少女回过头，笑着朝他招手，声音清脆得像檐下的风铃。";
constexpr const char* kThird = "他揉了揉眼睛，只觉得今天的一切都和往常不太一样，却又说不出哪里不对。";

// Joins the three shared paragraphs with one layout's paragraph markup, so every fixture hides the
// same prose behind a different separator and all of them must read back as exactly kFirst,
// kSecond, kThird.
std::string prose_with(const std::string& separator) {
  return std::string(kFirst) + separator + kSecond + separator + kThird;
}

// Site furniture as sites write it around and inside the chapter.
std::string menu(int items) {
  // Each item is a short link into a category folder; the counts used (10 to 60) vary how much
  // link text surrounds the chapter, so the content block can't be chosen just by having the most
  // text.
  std::string out = "<ul class=\"nav\">";
  for (int i = 0; i < items; ++i) {
    out += "<li><a href=\"/sort/" + std::to_string(i) + "/\">玄幻奇幻小说分类" + std::to_string(i) + "</a></li>";
  }
  return out + "</ul>";
}

// One fixture page: a label printed when a check fails, the page's markup, and the title the smart
// reading must give for it.
struct Layout {
  const char* name;
  std::string html;
  const char* title;
};

// Five layouts put the same three paragraphs among different furniture: notices and navigation
// inside the content div, an article beside menus, an unnamed div between ad blocks, scripts,
// styles and templates inside the block, and hidden elements among dense menus. Each must give the
// bare chapter title and only the prose, with no catalog and no continuation.
TEST(SmartPage, CommonLayoutsGiveTheCleanChapter) {
  // The breadcrumb ends in the chapter title, so that title also shows up as plain text outside
  // any heading.
  const std::string breadcrumb = "<div class=\"crumb\">当前位置：<a href=\"/\">首页</a> &gt; <a href=\"/b/\">某书</a> &gt; 第三章 雪夜</div>";
  const Layout layouts[] = {
      {"div#content with br paragraphs and notices inside",
       "<html><head><title>第三章 雪夜_某书_某某小说网</title></head><body>" + menu(12) + breadcrumb +
           "<div class=\"bookname\"><h1>第三章 雪夜</h1><a href=\"2.html\">上一章</a> ← <a href=\"/b/\">章节目录</a> → "
           "<a href=\"4.html\">下一章</a></div>"
           "<div id=\"content\">&nbsp;&nbsp;&nbsp;&nbsp;请记住本站域名：www.example-novel.com<br><br>&nbsp;&nbsp;&nbsp;&nbsp;" +
           prose_with("<br /><br />&nbsp;&nbsp;&nbsp;&nbsp;") +
           "<br><br>手机用户请浏览 m.example-novel.com 阅读，更优质的阅读体验。<br>最新网址：www.example-novel.com</div>"
           "<div class=\"bottom\"><a href=\"2.html\">上一章</a> | <a href=\"/b/\">目录</a> | <a href=\"4.html\">下一章</a></div></body></html>",
       "第三章 雪夜"},
      {"p paragraphs in an article beside menus",
       "<html><head><title>某书-第三章 雪夜-某站</title></head><body><header>" + menu(30) +
           "</header><main><article><h2>第三章 雪夜</h2><p>" + prose_with("</p>\n<p>") +
           "</p><p class=\"share\"><a href=\"#\">分享</a> <a href=\"#\">投票</a> <a href=\"#\">收藏</a></p></article>"
           "<aside>" + menu(20) + "</aside></main></body></html>",
       "第三章 雪夜"},
      {"an unnamed div among ad blocks, the title only in the document title",
       "<html><head><title>某书_第三章 雪夜_某某小说网_小说下载</title></head><body>"
       "<div><a href=\"/ad1\"><img src=\"a.gif\">限时免费 点击领取</a></div><div class=\"ad\"><a href=\"/ad2\">热门推荐 "
       "开局签到荒古圣体</a> <a href=\"/ad3\">热门推荐 万古神帝</a></div>"
       "<div style=\"font-size:20px\"><p>" + prose_with("<p>") +
           "</div><div class=\"ad\"><a href=\"/ad4\">猜你喜欢：全职法师 斗破苍穹 武动乾坤</a></div></body></html>",
       "第三章 雪夜"},
      {"inline scripts and styles inside the content block",
       "<html><head><title>第三章 雪夜</title></head><body><div id=\"chaptercontent\"><script>if(rSetDef()[4]==1)"
       "{document.body.style.background='#000';}GetCol();var a=\"，。，。，。\";</script><style>.x{color:red}</style>" +
           prose_with("<br><br>") +
           "<script>read3();</script><noscript>请开启脚本</noscript><template><p>模板文字。</p></template></div></body></html>",
       "第三章 雪夜"},
      {"a body dense with menus and hidden text",
       "<html><head><title>第三章 雪夜_某书</title></head><body>" + menu(60) +
           "<div class=\"t\"><h1>某书</h1></div><h3>第三章 雪夜</h3><div>" + prose_with("<br>") +
           "<div style=\"display: none\">隐藏的广告文字，不该出现。</div><span hidden>也不该出现。</span>"
           "<p aria-hidden=\"true\">屏幕阅读器之外的文字。</p></div>" +
           menu(60) + "<div>首页 | 排行 | 书库 | 完本 | 作者</div></body></html>",
       "第三章 雪夜"},
  };
  // Every layout is read at the same chapter address; failures carry the layout's label.
  for (const Layout& layout : layouts) {
    SmartPage smart = extract_page_smart(address("https://novel.example/b/3.html"), layout.html);
    EXPECT_EQ(smart.page.title, layout.title) << layout.name;
    // Comparing the whole vector fails on any leftover notice, script text, hidden text or menu
    // line, and also when a paragraph is split or two are merged.
    EXPECT_EQ(lines_of(smart.page.text), (std::vector<std::string>{kFirst, kSecond, kThird})) << layout.name;
    // None of these pages has a page link or a chapter list, so no catalog is recognised and
    // continuation_url stays empty.
    EXPECT_FALSE(smart.catalog) << layout.name;
    EXPECT_EQ(smart.continuation_url, "") << layout.name;
  }
}

// The plain extract_page on a similar page: its text must start with the script body, which shows
// the smart options leave the exact reading untouched.
TEST(SmartPage, TheExactExtractionOfTheSameLayoutsIsUnchanged) {
  // The option off keeps today's reading: script text counts there, and so do menus.
  const std::string html = "<html><head><title>第三章 雪夜</title></head><body><div id=\"content\"><script>GetCol();</script>" +
                           prose_with("<br>") + "</div></body></html>";
  WebPage exact = extract_page(address("https://novel.example/b/3.html"), html);
  EXPECT_EQ(exact.title, "第三章 雪夜");
  EXPECT_TRUE(exact.text.starts_with("GetCol();")) << exact.text;
}

// The smart reading must take its previous, next and next-page links, url and host from the exact
// extraction, and only add the catalog link and the continuation.
TEST(SmartPage, NavigationLinksAreTheExactOnes) {
  const std::string html = "<body><h1>第一章 开始</h1><div id=\"content\">" + prose_with("<br>") +
                           "</div><a href=\"0.html\">上一章</a><a href=\"/b/\">返回目录</a><a href=\"2.html\">下一章</a>"
                           "<a href=\"1_2.html\">下一页</a></body>";
  const url::URL url = address("https://novel.example/b/1.html");
  SmartPage smart = extract_page_smart(url, html);
  WebPage exact = extract_page(url, html);
  EXPECT_EQ(smart.page.next_chapter_url, exact.next_chapter_url);
  EXPECT_EQ(smart.page.previous_chapter_url, exact.previous_chapter_url);
  EXPECT_EQ(smart.page.next_page_url, exact.next_page_url);
  // The 返回目录 link's "/b/" resolves against the chapter address to the book folder.
  EXPECT_EQ(smart.page.catalog_url, "https://novel.example/b/");
  EXPECT_EQ(smart.page.url, exact.url);
  EXPECT_EQ(smart.page.host, exact.host);
  // "1.html" to "1_2.html" is the same chapter's next page.
  EXPECT_EQ(smart.continuation_url, "https://novel.example/b/1_2.html");
}

// Each case is a marker written as the content's last line, the text and target of the single link
// after the block, and whether the page should say the chapter goes on.
TEST(SmartPage, PageMarkersSayWhetherTheChapterGoesOn) {
  struct Case {
    const char* marker;
    const char* next_link;  // text of the link
    const char* next_url;
    bool continues;
  };
  // 第1/3页 and （1/2） are pages before the last, so the chapter continues; 第3/3页 is the last page.
  // The "unfinished" notice continues even when its link reads 下一章. With no marker, a 下一页 link to
  // another file counts as a new chapter, while one that keeps 1.html and adds a page query
  // continues.
  const Case cases[] = {
      {"第1/3页", "下一页", "/b/1_2.html", true},
      {"第3/3页", "下一页", "/b/2.html", false},
      {"（1/2）", "下一页", "/b/p2.html", true},
      {"本章未完，点击下一页继续阅读", "下一章", "/b/x.html", true},  // some sites name the page link so
      {"", "下一页", "/b/2.html", false},                            // another chapter, not a page
      {"", "下一页", "/b/1.html?page=2", true},
  };
  for (const Case& c : cases) {
    // The marker sits on its own line after the prose, inside the content div, with the link
    // outside it.
    const std::string html = "<body><div id=\"content\">" + prose_with("<br>") + "<br>" + c.marker + "</div><a href=\"" +
                             c.next_url + "\">" + c.next_link + "</a></body>";
    SmartPage smart = extract_page_smart(address("https://novel.example/b/1.html"), html);
    EXPECT_EQ(!smart.continuation_url.empty(), c.continues) << c.marker << " " << c.next_url;
    // Three lines in every case: the marker is dropped as furniture whether or not it signals a
    // continuation.
    EXPECT_EQ(lines_of(smart.page.text).size(), 3u) << c.marker;  // the marker is not text
  }
}

// Empty input, a lone tag, eight bytes with two NULs and an unfinished multi-byte sequence, a page
// link with no content, and bare text without markup; each must still come back with some title
// rather than fail.
TEST(SmartPage, NeverFailsOnEmptyOrOddPages) {
  // The length argument keeps the embedded NULs, which a plain C string literal would end at.
  for (std::string html : {std::string(), std::string("<html>"), std::string("\0\0<p>\xE4\xB8", 8),
                           std::string("<body><a href=x>下一页</a></body>"), std::string("纯文本，没有标记。")}) {
    SmartPage smart = extract_page_smart(address("https://novel.example/b/1.html"), html);
    EXPECT_FALSE(smart.page.title.empty());
  }
}

// "第37章" as UTF-8 read as windows-1252 and written out again.
std::string as_mojibake(std::string_view utf8) {
  // Turns each byte of valid UTF-8 into one code point as if the bytes had been read as
  // windows-1252, then writes those code points out as UTF-8 again; ASCII bytes pass through
  // unchanged.
  std::string out;
  for (unsigned char byte : utf8) {
    char32_t c = byte;
    // The search runs only for bytes at 0x80 or above and stops at the first code point that
    // windows_1252_byte maps back to the byte; code points below 0xA0 are never taken, so a byte
    // in 0x80–0x9F maps to a code point above 0xFF when one is found, and otherwise keeps its own
    // value.
    for (char32_t candidate = 0x80; candidate < 0x2200 && byte >= 0x80; ++candidate) {
      if (windows_1252_byte(candidate) == byte && (candidate >= 0xA0 || candidate > 0xFF)) {
        c = candidate;
        break;
      }
    }
    // Two-byte form: code point 0xE7 becomes 0xC0|(0xE7>>6) = 0xC3 and 0x80|(0xE7&0x3F) = 0xA7.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Garbles a chapter heading with dashes, curly quotes and an ellipsis, then checks that
// repair_mojibake restores it byte for byte, tag included, that correct text is left alone, and
// that a whole garbled page reads as the chapter.
TEST(Mojibake, RepairsUtf8ReadAsWindows1252AndLeavesCorrectTextAlone) {
  const std::string chapter = "第37章 风起（上）— “你好”…";
  const std::string broken = as_mojibake(chapter);
  // The expected prefix pins how the helper maps bytes, including one that ends up as a no-break
  // space.
  EXPECT_TRUE(broken.starts_with("ç¬¬37ç«\u00A0")) << broken;
  auto repaired = repair_mojibake("<h1>" + broken + "</h1>");
  // ASSERT rather than EXPECT, because the next line dereferences the result.
  ASSERT_TRUE(repaired);
  EXPECT_EQ(*repaired, "<h1>" + chapter + "</h1>");

  // Valid text, including letters and symbols that windows-1252 can also encode and the empty
  // string, must give no repair at all (an empty optional), not the same text returned.
  for (std::string_view correct :
       {"第37章 风起", "Café, naïve façade, Ångström, São Paulo, Øresund, £5 — ½ “quoted”", "Größe über Straße ß",
        "ASCII only", "", "×÷ ±° ©® ¿¡ «»"}) {
    EXPECT_FALSE(repair_mojibake(correct)) << correct;
  }
  // A page in mojibake reads as the chapter.
  SmartPage smart = extract_page_smart(address("https://novel.example/b/37.html"),
                                       as_mojibake("<title>第37章 风起</title><div>" + prose_with("<br>") + "</div>"));
  EXPECT_EQ(smart.page.title, "第37章 风起");
  EXPECT_EQ(lines_of(smart.page.text).front(), kFirst);
}

// Headings count when numbered with 第 and 章, Chinese or full-width numerals, a bare number and a
// separator, or Chapter n, and also named parts: prologue, extra, volume prefix, 正文 prefix,
// epilogue. A prose line that merely mentions a chapter, a speed, a menu word, a year and the
// empty string do not count.
TEST(ChapterHeading, NumberedAndNamedHeadings) {
  const std::pair<const char*, bool> cases[] = {
      {"第一章 天黑别出门", true}, {"第 12 章", true},        {"第一三一　需要的敌人", true},
      {"章十一　第一个魔法", true}, {"1、初入江湖", true},     {"001. 雪夜", true},
      {"１．开端", true},           {"Chapter 7 Home", true}, {"序章 风起", true},
      {"楔子", true},               {"番外三 旧事", true},    {"上部 第五十四章", true},
      {"正文 第1章 开始", true},    {"尾聲", true},           {"他走进第一章的场景里，觉得荒唐。", false},
      {"1.5倍速", false},           {"首页", false},          {"2024年的春天", false},
      {"热门推荐", false},          {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(is_chapter_heading(text), expected) << text;
}

// Document titles split by _, -, |, a full-width bar or a dash lose the book and site parts; a
// book name glued to the chapter number, or followed by a space, is cut where the numbering
// starts, and a title with no chapter heading keeps its first part.
TEST(ChapterHeading, TitlesLoseTheBookAndSiteParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"牧神记_第二章 四灵血_起点中文网_小说下载", "第二章 四灵血"},
      {"第四章 队友_主神崛起_笔趣阁", "第四章 队友"},
      {"恐怖修仙世界第1章 黑暗恐懼 | 黃金屋中文", "第1章 黑暗恐懼"},
      {"上门龙婿叶辰 第1章", "第1章"},
      {"某书 - 楔子 - 某站", "楔子"},
      {"某书｜后记", "后记"},
      {"无章节名的页面 — 某站", "无章节名的页面"},
  };
  for (const auto& [title, expected] : cases) EXPECT_EQ(chapter_title_from(title), expected) << title;
}

// Notices naming a domain, breadcrumbs, separator-joined menus, page markers, arrow navigation and
// vote or bookmark prompts are furniture; a long line of prose that mentions the next chapter, a
// quoted line with a fraction and a plain sentence are not.
TEST(Furniture, NoticesMenusAndMarkersButNotProse) {
  const std::pair<const char*, bool> cases[] = {
      {"请记住本站域名：www.example.com", true},
      {"請記住本站域名: 黃金屋", true},
      {"手机用户请浏览m.example.com阅读", true},
      {"最新网址：example.cc", true},
      {"当前位置：首页 > 玄幻 > 某书", true},
      {"首页 | 排行 | 书库 | 完本", true},
      {"本章未完，点击下一页继续阅读", true},
      {"第1/3页", true},
      {"（2/2）", true},
      {"上一章 ← 章节目录 → 下一章", true},
      {"投推荐票 加入书签", true},
      {"他说：“记住，下一章的故事从这里开始。”然后他翻开书，读了很久很久，直到窗外的天色完全暗下来，街上的灯一盏一盏亮起，"
       "远处传来了钟声，他才终于合上了书本。",
       false},
      {"“一加一等于二，2/3的人都答错了。”", false},
      {"他抬头看了一眼天空。", false},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(is_furniture_line(line), expected) << line;
}

// Each rule at the edge of its length limit, separators that overlap ("->"
// holds ">"), and near misses that must stay prose.
TEST(Furniture, LimitsSeparatorsAndNearMisses) {
  const std::string twenty_seven(27, 'x');  // with 下一章, 30 characters
  const std::string thirty_seven(37, 'x');  // with www., 41 characters
  const std::string seventy_six(76, 'x');   // with 本站域名, 80 characters
  // Each rule is tried at its limit and one character past it. The limits count characters, not
  // bytes: 27 x plus three CJK characters is 36 bytes yet still sits within the 30-character
  // limit. Separators need two or more between words (> ＞ | ｜ ┊), except that an arrow such as
  // "->" or » counts even once. "TXT" and "txt" match but mixed case does not, and cut-off phrases
  // stay prose.
  const std::pair<std::string, bool> cases[] = {
      {twenty_seven + "下一章", true},
      {twenty_seven + "x下一章", false},
      {std::string(33, 'x') + ".com", true},
      {thirty_seven + "www.", false},
      {seventy_six + "本站域名", true},
      {seventy_six + "x本站域名", false},
      {"a->b", true},
      {"->", true},
      {"a>b", false},
      {"首页>书库>某书", true},
      {"首页 » 某书 » 第一章", true},
      {"首页＞某书", false},
      {"首页＞某书＞第一章", true},
      {"› 下文 ›", true},
      {"甲|乙", false},
      {"甲｜乙┊丙", true},
      {"TXT下载", true},
      {"txt下载", true},
      {"Txt下载", false},
      {"请记住本", false},
      {"本章完", false},
      {"www", false},
      {"他在网上看到了这个地址，却没有点开。", false},
      {"“下一个是谁？”", false},
      {"", false},
      {"第3/3页", true},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(is_furniture_line(line), expected) << line;
  // The phrase is found after 5000 other characters, so says_chapter_continues is not limited to
  // short lines; only the whole phrases count, and a truncated one does not.
  EXPECT_TRUE(says_chapter_continues(std::string(5000, 'x') + "点击下一页继续阅读"));
  EXPECT_TRUE(says_chapter_continues("本章未完"));
  EXPECT_FALSE(says_chapter_continues("本章未"));
  EXPECT_FALSE(says_chapter_continues("点击下一页"));
}

// Each match is reported as (phrase index, byte offset), in order of offset and with overlaps
// kept. In "a->b下一章b": "->" at 1, ">" inside it at 2, "b" at 3, 下一章 and 下一 both at 4 (下一章 listed
// first), and "b" at 4 + 9 = 13, since 下一章 is nine bytes. "ab" never matches because no "a" comes
// right before a "b".
TEST(PhraseSet, EveryOccurrenceInOrderOfPosition) {
  const PhraseSet set({">", "->", "下一章", "下一", "ab", "b"});
  std::vector<std::pair<std::size_t, std::size_t>> found;  // phrase, position
  set.for_each_match("a->b下一章b", [&](std::size_t phrase, std::size_t at) {
    found.emplace_back(phrase, at);
    return true;
  });
  const std::vector<std::pair<std::size_t, std::size_t>> expected{{1, 1}, {0, 2}, {5, 3}, {2, 4}, {3, 4}, {5, 13}};
  EXPECT_EQ(found, expected);
  // Stops when asked; a phrase cut off by the end of the text is no match.
  std::size_t calls = 0;
  // ">>>" holds three matches; the callback returns false on its second call, so the walk ends
  // after two.
  set.for_each_match(">>>", [&](std::size_t, std::size_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2u);
  // A prefix of a phrase is no match, neither 下 alone nor "a-" for "->".
  EXPECT_FALSE(set.contains_any("下"));
  EXPECT_FALSE(set.contains_any("a-"));
  // Escaped input is matched as plain bytes: these six form a whole phrase and match, while a
  // stray 0xFF followed by a cut-off sequence does not.
  EXPECT_TRUE(set.contains_any("\xE4\xB8\x8B\xE4\xB8\x80"));
  EXPECT_FALSE(set.contains_any("\xFF\xE4\xB8"));
}

// page_mark reads the page and the count from 第n/m页 and from full-width digits in full-width
// brackets; a date, a page above the count, and a fraction inside prose give nothing.
TEST(Furniture, PageMarks) {
  auto mark = page_mark("第2/5页");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->page, 2u);
  EXPECT_EQ(mark->count, 5u);
  mark = page_mark("（１/３）");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->count, 3u);
  EXPECT_FALSE(page_mark("2023/08/03"));
  EXPECT_FALSE(page_mark("第5/3页"));
  EXPECT_FALSE(page_mark("约有1/3的人"));
}

// Every catalog fixture sits after a ten-link menu and the book's heading, with optional content
// before the list, so the extractor has to prefer the chapter list to the menu.
std::string catalog_page(const std::string& list, const std::string& before = "") {
  return "<html><head><title>某书最新章节列表_某站</title></head><body>" + menu(10) + "<h1>某书</h1>" + before + list +
         "</body></html>";
}

// Links each title to /b/<n>.html, counting up from first_number, inside the given item element
// (li or dd).
std::string entries(const std::vector<std::string>& titles, int first_number, const char* item = "li") {
  std::string out;
  int number = first_number;
  for (const std::string& title : titles) {
    out += std::string("<") + item + "><a href=\"/b/" + std::to_string(number++) + ".html\">" + title + "</a></" +
           item + ">";
  }
  return out;
}

// Builds `count` titles in one numbering style; an unknown kind gives an empty vector.
std::vector<std::string> numbered(const char* format_kind, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    std::string kind = format_kind;
    if (kind == "、") out.push_back(n + "、标题" + n);
    // Pads to three digits: for n = "7", 3 - 1 = 2 zeros give "007"; min keeps the unsigned
    // subtraction from wrapping once n has more than three digits.
    if (kind == "001.") out.push_back(std::string(3 - std::min<std::size_t>(3, n.size()), '0') + n + ". 标题" + n);
    if (kind == "Chapter") out.push_back("Chapter " + n + " Title");
    if (kind == "plain") out.push_back("风起云涌之" + n);
  }
  return out;
}

// Fifteen entries in each style, plain names included, must all come back in page order with
// absolute addresses; five named or Chinese-numbered parts in a dl also form a catalog, while five
// plain links do not.
TEST(SmartCatalog, EveryNumberingStyleAndPlainRuns) {
  const url::URL url = address("https://novel.example/b/");
  for (const char* kind : {"、", "001.", "Chapter", "plain"}) {
    const std::vector<std::string> titles = numbered(kind, 15);
    Catalog catalog = extract_catalog_smart(url, catalog_page("<ul class=\"list\">" + entries(titles, 1) + "</ul>"));
    ASSERT_EQ(catalog.chapters.size(), 15u) << kind;
    EXPECT_EQ(catalog.chapters.front().title, titles.front()) << kind;
    EXPECT_EQ(catalog.chapters.front().url, "https://novel.example/b/1.html") << kind;
    EXPECT_EQ(catalog.chapters.back().url, "https://novel.example/b/15.html") << kind;
  }
  // Named parts and Chinese-numbered headings without 第 stand with the numbered ones.
  Catalog mixed = extract_catalog_smart(
      url, catalog_page("<dl>" + entries({"序章 风起", "楔子", "章一 开端", "章二 相遇", "番外 旧梦"}, 1, "dd") + "</dl>"));
  ASSERT_EQ(mixed.chapters.size(), 5u);
  EXPECT_EQ(mixed.chapters[2].title, "章一 开端");
  // A short run of plain links is a menu, not a catalog.
  EXPECT_TRUE(extract_catalog_smart(url, catalog_page("<ul>" + entries(numbered("plain", 5), 1) + "</ul>")).chapters.empty());
}

// Thirty chapters follow a block holding the newest five, either as two sections of one dl or as
// two lists, with a "latest" line above and catalog links inside the second list. The result must
// be exactly the thirty, in order, with neither catalog address among them.
TEST(SmartCatalog, ANewestBlockFirstIsDroppedAndTheCatalogLinkIsNoEntry) {
  std::vector<std::string> all;
  for (int i = 1; i <= 30; ++i) all.push_back("第" + std::to_string(i) + "章 标题" + std::to_string(i));
  const std::vector<std::string> newest(all.end() - 5, all.end());
  // As one dl with two sections, and as two lists.
  const std::string one_list = "<dl><dt>某书最新章节</dt>" + entries(newest, 26, "dd") + "<dt>某书正文</dt>" +
                               entries(all, 1, "dd") + "</dl>";
  // In the two-list form the catalog links come first in the same ul as the chapters.
  const std::string two_lists = "<div class=\"intro\">最新章节</div><ul>" + entries(newest, 26) +
                                "</ul><div class=\"intro\">章节列表</div><ul><li><a href=\"/b/\">章节目录</a></li>"
                                "<li><a href=\"/b/index.html\">返回目录</a></li>" + entries(all, 1) + "</ul>";
  for (const std::string& list : {one_list, two_lists}) {
    Catalog catalog = extract_catalog_smart(address("https://novel.example/b/index.html"),
                                            catalog_page(list, "<p>最新：<a href=\"/b/30.html\">第30章 标题30</a></p>"));
    ASSERT_EQ(catalog.chapters.size(), 30u);
    EXPECT_EQ(catalog.chapters.front().title, "第1章 标题1");
    EXPECT_EQ(catalog.chapters.back().title, "第30章 标题30");
    for (const CatalogEntry& entry : catalog.chapters) {
      EXPECT_NE(entry.url, "https://novel.example/b/");
      EXPECT_NE(entry.url, "https://novel.example/b/index.html");
    }
  }
}

// A catalog address with forty numbered entries and an intro reads as a catalog, and to_json
// carries its entries; a chapter page with the same forty entries in a sidebar stays a chapter,
// and its JSON then has no catalog key.
TEST(SmartPage, ACatalogAddressIsRecognised) {
  std::vector<std::string> all;
  for (int i = 1; i <= 40; ++i) all.push_back(std::to_string(i) + "、标题" + std::to_string(i));
  SmartPage smart = extract_page_smart(
      address("https://novel.example/b/"),
      catalog_page("<ul>" + entries(all, 1) + "</ul>", "<div class=\"intro\">简介：一个少年的故事。</div>"));
  ASSERT_TRUE(smart.catalog);
  EXPECT_EQ(smart.catalog->chapters.size(), 40u);
  EXPECT_EQ(to_json(smart)["catalog"]["chapters"][0]["title"], "1、标题1");
  // A chapter with a long sidebar of chapters is still a chapter.
  SmartPage chapter = extract_page_smart(
      address("https://novel.example/b/3.html"),
      "<body><h1>第三章</h1><div id=\"content\">" + prose_with("<br>") + "</div><a href=\"4.html\">下一章</a><ul>" +
          entries(all, 1) + "</ul></body>");
  EXPECT_FALSE(chapter.catalog);
  EXPECT_FALSE(to_json(chapter).contains("catalog"));
}

}  // namespace
}  // namespace sornel::web::smart
