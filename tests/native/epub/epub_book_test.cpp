/*
 * Tests how open_epub_book turns an EPUB into a LocalBook of titled chapters. It follows the NCX
 * or nav contents, falls back to heading lines or to one chapter for each spine document, decodes
 * declared encodings, and refuses encrypted or empty books. Each book is built with EpubWriter,
 * written to a file and opened in the exact view or the smart view. The two views may cut chapters
 * differently, yet both report the exact view's starts in exact_starts. The last test drives
 * EpubReading, asking for one chapter ahead before finishing, and compares the result with the
 * whole book.
 */
#include "epub/epub_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epub_writer.h"

namespace sornel::epub {
namespace {

using testing::EpubWriter;
using testing::Item;
using testing::package_document;
using testing::xhtml;

// Holds a chapter's title and text, so a table of expected chapters can be compared in one
// EXPECT_EQ.
struct Chapter {
  std::string title;
  std::string text;
  bool operator==(const Chapter&) const = default;
};
// gtest calls this to print a Chapter in a failure message.
void PrintTo(const Chapter& c, std::ostream* os) { *os << "{" << c.title << " | " << c.text << "}"; }

// Reads each text through local::chapter_text, so the tests see the text as the reader shows it.
std::vector<Chapter> chapters_of(const local::LocalBook& book) {
  std::vector<Chapter> out;
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    out.push_back({book.chapters[i].title, std::string(local::chapter_text(book, i))});
  }
  return out;
}

// Writes the book under the given name and opens it from that file; the name becomes the book's
// name.
Result<EpubBook> open(const EpubWriter& writer, bool smart = false, const std::string& name = "书.epub") {
  return open_epub_book(writer.write(name), smart);
}

// Wraps navPoints in a minimal NCX document with a depth-2 head and a title.
std::string ncx(const std::string& points) {
  return "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\"><head>"
         "<meta name=\"dtb:depth\" content=\"2\"/></head><docTitle><text>书</text></docTitle><navMap>" +
         points + "</navMap></ncx>";
}

std::string nav(const std::string& list, const std::string& more = "") { return testing::nav_document(list, more); }

TEST(EpubBook, Epub2NcxNestedFlattenedInOrder) {
  EpubWriter writer;
  writer
      .add("OEBPS/content.opf",
           package_document({{"ncx", "toc.ncx", "application/x-dtbncx+xml"}, {"v1", "Text/vol1.xhtml"},
                             {"c1", "Text/ch%201.xhtml"}, {"c2", "Text/ch2.xhtml"}},
                            {"v1", "c1", "c2"}, "ncx"))
      .add("OEBPS/toc.ncx",
           ncx("<navPoint id=\"p1\" playOrder=\"1\"><navLabel><text>第一卷  山中</text></navLabel>"
               "<content src=\"Text/vol1.xhtml\"/>"
               "<navPoint id=\"p2\" playOrder=\"2\"><navLabel><text>第一章 风起</text></navLabel>"
               "<content src=\"Text/ch%201.xhtml\"/></navPoint>"
               "<navPoint id=\"p3\" playOrder=\"3\"><navLabel><text>第二章 云涌</text></navLabel>"
               "<content src=\"Text/ch2.xhtml#start\"/></navPoint></navPoint>"))
      .add("OEBPS/Text/vol1.xhtml", xhtml("<h1>第一卷 山中</h1>"))
      .add("OEBPS/Text/ch 1.xhtml", xhtml("<h2>第一章 风起</h2><p>　　山风吹过石谷。</p><p>少年握剑。</p>"))
      .add("OEBPS/Text/ch2.xhtml", xhtml("<p>前页的尾巴。</p><h2 id=\"start\">第二章 云涌</h2><p>云来了。</p>"));
  // The nested navPoints flatten into three chapters in document order. The percent-encoded href
  // finds the entry stored as "ch 1.xhtml", the doubled blank in the first label becomes one in
  // the title, and the #start fragment splits ch2.xhtml at its heading.
  auto book = open(writer);
  ASSERT_TRUE(book) << book.error();
  // The text before an entry's anchor goes on from the entry before.
  EXPECT_EQ(chapters_of(book->book), (std::vector<Chapter>{{"第一卷 山中", "（本章暂无正文）"},
                                                           {"第一章 风起", "山风吹过石谷。\n少年握剑。\n前页的尾巴。"},
                                                           {"第二章 云涌", "云来了。"}}));
  // The book's name is the file name passed to open.
  EXPECT_EQ(book->book.name, "书.epub");
  EXPECT_EQ(book->exact_starts, (std::vector<std::size_t>{0, 1, 5}));
}

TEST(EpubBook, Epub3NavPartsAndChaptersInOneFile) {
  EpubWriter writer;
  writer
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"},
                             {"cover", "cover.xhtml"},
                             {"body", "body.xhtml"},
                             {"img", "a.png", "image/png"}},
                            {"!cover", "!nav", "body"}))
      .add("OEBPS/nav.xhtml",
           nav("<li><a href=\"body.xhtml#p1\">PART ONE</a><ol><li><a href=\"body.xhtml#c1\">CHAPTER I Rain</a></li>"
               "<li><a href=\"body.xhtml#c2\">CHAPTER II Sun</a></li></ol></li>"
               "<li><span>PART TWO</span><ol><li><a href=\"body.xhtml#c3\">CHAPTER III Snow</a></li></ol></li>",
               "<nav epub:type=\"page-list\"><ol><li><a href=\"body.xhtml#pg2\">2</a></li></ol></nav>"))
      .add("OEBPS/cover.xhtml", xhtml("<img src=\"a.png\"/>"))
      .add("OEBPS/body.xhtml",
           xhtml("<h1 id=\"p1\">PART ONE</h1><h2 id=\"c1\">CHAPTER I<br/>Rain</h2><p>It rained.</p>"
                 "<p><a id=\"pg2\"/>Still raining.</p><figure><img src=\"a.png\" alt=\"rain\"/></figure>"
                 "<h2 id=\"c2\">CHAPTER II<br/>Sun</h2><p>The sun &amp; the moon.</p>"
                 "<h2 id=\"c3\">CHAPTER III. Snow</h2><p>Cold.</p>"));
  // Titles come from the nav labels, so the <br/> in a heading does not show, and PART TWO, a span
  // with no link, adds no chapter. The page-list nav adds none either. Chapter three keeps its
  // heading line in the text because "CHAPTER III. Snow" differs from its title.
  auto book = open(writer);
  ASSERT_TRUE(book) << book.error();
  // The cover and the contents are off the spine's linear order; a heading
  // that repeats the title is not repeated in the text.
  EXPECT_EQ(chapters_of(book->book),
            (std::vector<Chapter>{{"PART ONE", "（本章暂无正文）"},
                                  {"CHAPTER I Rain", "It rained.\nStill raining.\n［图］"},
                                  {"CHAPTER II Sun", "The sun & the moon."},
                                  {"CHAPTER III Snow", "CHAPTER III. Snow\nCold."}}));
}

// a.xhtml begins the first chapter, b.xhtml goes on with it (no entry, no
// heading), c.xhtml is the second chapter.
EpubWriter split_book() {
  EpubWriter writer;
  writer
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"a", "a.xhtml"}, {"b", "b.xhtml"},
                             {"c", "c.xhtml"}},
                            {"a", "b", "c"}))
      .add("OEBPS/nav.xhtml", nav("<li><a href=\"a.xhtml\">第一章 上</a></li><li><a href=\"c.xhtml\">第二章 下</a></li>"))
      .add("OEBPS/a.xhtml", xhtml("<h2>第一章 上</h2><p>前半。</p>"))
      .add("OEBPS/b.xhtml", xhtml("<p>后半。</p>"))
      .add("OEBPS/c.xhtml", xhtml("<h2>第二章 下</h2><p>另一章。</p>"));
  return writer;
}

TEST(EpubBook, ChapterSplitOverFilesJoinsInTheSmartView) {
  // In the exact view, b.xhtml, which no contents entry names, becomes a chapter of its own with a
  // numbered fallback title.
  auto exact = open(split_book(), false);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(chapters_of(exact->book),
            (std::vector<Chapter>{{"第一章 上", "前半。"}, {"第2节", "后半。"}, {"第二章 下", "另一章。"}}));
  // The smart view joins b.xhtml onto the first chapter, which leaves two chapters.
  auto smart = open(split_book(), true);
  ASSERT_TRUE(smart) << smart.error();
  EXPECT_EQ(chapters_of(smart->book), (std::vector<Chapter>{{"第一章 上", "前半。\n后半。"}, {"第二章 下", "另一章。"}}));
  // Both views know where the other's chapters start, in the same lines.
  EXPECT_EQ(smart->exact_starts, exact->exact_starts);
  // The smart view's second chapter starts on the same line as the exact view's third, since both
  // begin with c.xhtml.
  EXPECT_EQ(smart->book.chapters[1].line, exact->book.chapters[2].line);
}

TEST(EpubBook, ContentsNamingOnlyTheLicenceLeaveChaptersToHeadings) {
  EpubWriter writer;
  std::string first, second;
  // Puts three 回 heading lines with bodies in a.xhtml and two in b.xhtml, each heading in a plain
  // paragraph.
  for (int i = 1; i <= 3; ++i) first += "<p>第" + std::to_string(i) + "回 題" + std::to_string(i) + "</p><p>　　正文" + std::to_string(i) + "。</p>";
  for (int i = 4; i <= 5; ++i) second += "<p>第" + std::to_string(i) + "回 題" + std::to_string(i) + "</p><p>　　正文" + std::to_string(i) + "。</p>";
  writer
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"h", "header.xhtml"},
                             {"a", "a.xhtml"}, {"b", "b.xhtml"}, {"l", "licence.xhtml"}},
                            {"h", "a", "b", "l"}))
      .add("OEBPS/nav.xhtml", nav("<li><a href=\"licence.xhtml#top\">THE FULL LICENSE</a></li>"))
      .add("OEBPS/header.xhtml", xhtml("<h2>The eBook of 書</h2><p>Produced by someone</p>"))
      .add("OEBPS/a.xhtml", xhtml(first))
      .add("OEBPS/b.xhtml", xhtml(second))
      .add("OEBPS/licence.xhtml", xhtml("<h2 id=\"top\">THE FULL LICENSE</h2><p>Terms.</p>"));
  // The contents name only the licence, so both views take their five chapters from the heading
  // lines. The header and licence pages give no chapter of their own, and the leading full-width
  // indent is gone from the texts. The last chapter's text is left unchecked.
  for (const bool smart : {false, true}) {
    auto book = open(writer, smart);
    ASSERT_TRUE(book) << book.error();
    const auto chapters = chapters_of(book->book);
    ASSERT_EQ(chapters.size(), 5u) << smart;
    EXPECT_EQ(chapters[0], (Chapter{"第1回 題1", "正文1。"}));
    EXPECT_EQ(chapters[3], (Chapter{"第4回 題4", "正文4。"}));
    EXPECT_EQ(chapters[4].title, "第5回 題5");
  }
}

TEST(EpubBook, HeadingLinesWithALookAlikeZeroCountInTheSmartViewOnly) {
  // Every tenth 回 written with ○ for its zero; the contents name only the licence.
  const char* numbers[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "一○", "一一", "一二"};
  std::string body;
  for (const char* number : numbers) body += std::string("<p>第") + number + "回 題</p><p>　　正文" + number + "。</p>";
  EpubWriter writer;
  writer
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"a", "a.xhtml"}, {"l", "licence.xhtml"}},
                            {"a", "l"}))
      .add("OEBPS/nav.xhtml", nav("<li><a href=\"licence.xhtml\">THE FULL LICENSE</a></li>"))
      .add("OEBPS/a.xhtml", xhtml(body))
      .add("OEBPS/licence.xhtml", xhtml("<h2>THE FULL LICENSE</h2><p>Terms.</p>"));
  auto exact = open(writer, false);
  ASSERT_TRUE(exact) << exact.error();
  // The exact rule counts only 〇: 第一○回 stays in the chapter before it.
  ASSERT_EQ(exact->book.chapters.size(), 11u);
  EXPECT_EQ(exact->book.chapters[9].title, "第一一回 題");
  auto smart = open(writer, true);
  ASSERT_TRUE(smart) << smart.error();
  const auto chapters = chapters_of(smart->book);
  // The smart view accepts ○ as a zero and finds all twelve chapters.
  ASSERT_EQ(chapters.size(), 12u);
  EXPECT_EQ(chapters[9], (Chapter{"第一○回 題", "正文一○。"}));
  EXPECT_EQ(chapters[10].title, "第一一回 題");
  // exact_starts stay those of the exact view, even where the smart view cuts differently.
  EXPECT_EQ(smart->exact_starts, exact->exact_starts);
}

TEST(EpubBook, HeadingLinesTheContentsNameDoNotOutvoteThem) {
  // A contents page in the spine repeats every title; one volume line is
  // named by nothing. The contents still give the chapters.
  EpubWriter with_page;
  with_page
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"toc", "toc.xhtml"},
                             {"c1", "c1.xhtml"}, {"c2", "c2.xhtml"}, {"c3", "c3.xhtml"}},
                            {"toc", "c1", "c2", "c3"}))
      .add("OEBPS/nav.xhtml", nav("<li><a href=\"c1.xhtml\">第1章 风</a></li><li><a href=\"c2.xhtml\">第2章 雨</a></li>"
                                  "<li><a href=\"c3.xhtml\">第3章 雪</a></li>"))
      .add("OEBPS/toc.xhtml", xhtml("<h1>目录</h1><p><a href=\"c1.xhtml\">第1章 风起</a></p><p><a href=\"c2.xhtml\">第2章 雨落</a></p>"
                                    "<p><a href=\"c3.xhtml\">第3章 雪飘</a></p>"))
      .add("OEBPS/c1.xhtml", xhtml("<p>第一卷 上</p><h2>第1章 风起</h2><p>一。</p>"))
      .add("OEBPS/c2.xhtml", xhtml("<h2>第2章 雨落</h2><p>二。</p>"))
      .add("OEBPS/c3.xhtml", xhtml("<h2>第3章 雪飘</h2><p>三。</p>"));
  auto book = open(with_page);
  ASSERT_TRUE(book) << book.error();
  std::vector<std::string> titles;
  for (const auto& chapter : book->book.chapters) titles.push_back(chapter.title);
  // The nav titles win over the longer headings. The contents page in the spine becomes a chapter
  // named by its h1, and the volume line that nothing names adds no chapter.
  EXPECT_EQ(titles, (std::vector<std::string>{"目录", "第1章 风", "第2章 雨", "第3章 雪"}));

  // Contents that name only the volumes leave the chapters to the headings.
  EpubWriter volumes;
  volumes
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"v1", "v1.xhtml"}, {"v2", "v2.xhtml"}},
                            {"v1", "v2"}))
      .add("OEBPS/nav.xhtml", nav("<li><a href=\"v1.xhtml\">第一卷</a></li><li><a href=\"v2.xhtml\">第二卷</a></li>"))
      .add("OEBPS/v1.xhtml", xhtml("<h1>第一卷</h1><h2>第1章</h2><p>一。</p><h2>第2章</h2><p>二。</p><h2>第3章</h2><p>三。</p>"))
      .add("OEBPS/v2.xhtml", xhtml("<h1>第二卷</h1><h2>第4章</h2><p>四。</p><h2>第5章</h2><p>五。</p><h2>第6章</h2><p>六。</p>"));
  book = open(volumes);
  ASSERT_TRUE(book) << book.error();
  titles.clear();
  for (const auto& chapter : book->book.chapters) titles.push_back(chapter.title);
  // Here the nav names only the two volumes while six chapter headings exist. The headings supply
  // the chapters, each volume heading coming first in its group.
  EXPECT_EQ(titles, (std::vector<std::string>{"第一卷", "第1章", "第2章", "第3章", "第二卷", "第4章", "第5章", "第6章"}));
  // Index 3 is 第3章, whose text is its paragraph alone.
  EXPECT_EQ(local::chapter_text(book->book, 3), "三。");
}

TEST(EpubBook, WithoutContentsEachDocumentIsAChapter) {
  EpubWriter writer;
  writer
      .add("OEBPS/content.opf",
           package_document({{"a", "a.xhtml"}, {"b", "b.xhtml"}, {"c", "c.xhtml"}}, {"a", "b", "c"}))
      .add("OEBPS/a.xhtml", xhtml("<h1>楔子</h1><p>开头。</p>"))
      .add("OEBPS/b.xhtml", xhtml("<p>没有标题的一页，<ruby>汉<rt>hàn</rt></ruby>字。</p><script>alert(1)</script>"))
      .add("OEBPS/c.xhtml", xhtml("<h1 class=\"t\">尾声</h1><p>结束。<img src=\"x.png\"/></p>"));
  // With no nav or NCX listed, each spine document becomes a chapter. b.xhtml has no heading and
  // gets the numbered fallback title. Its ruby keeps only the base text, its script is dropped,
  // and the image in c.xhtml becomes a marker.
  auto book = open(writer);
  ASSERT_TRUE(book) << book.error();
  EXPECT_EQ(chapters_of(book->book), (std::vector<Chapter>{{"楔子", "开头。"},
                                                           {"第2节", "没有标题的一页，汉字。"},
                                                           {"尾声", "结束。［图］"}}));
}

TEST(EpubBook, GbkDeclaredDocument) {
  EpubWriter writer;
  writer.add("OEBPS/content.opf", package_document({{"a", "a.xhtml"}}, {"a"}))
      // <h1>第一章</h1><p>你好</p> in GBK.
      .add("OEBPS/a.xhtml", xhtml("<h1>\xB5\xDA\xD2\xBB\xD5\xC2</h1><p>\xC4\xE3\xBA\xC3</p>",
                                  "<?xml version=\"1.0\" encoding=\"GBK\"?>"));
  // The document's encoding declaration decodes its bytes before the lines and titles are taken.
  auto book = open(writer);
  ASSERT_TRUE(book) << book.error();
  EXPECT_EQ(chapters_of(book->book), (std::vector<Chapter>{{"第一章", "你好"}}));
}

TEST(EpubBook, RefusalsAndWhatStillOpens) {
  const std::string opf = package_document({{"a", "a.xhtml"}, {"b", "b.xhtml"}, {"font", "f.otf", "font/otf"}}, {"a", "b"});
  const std::string a = xhtml("<h1>一</h1><p>甲</p>");
  const std::string b = xhtml("<h1>二</h1><p>乙</p>");
  // Builds a META-INF/encryption.xml that names one entry by URI, with one algorithm.
  auto encryption = [](const std::string& uri, const std::string& algorithm) {
    return "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
           "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod Algorithm=\"" +
           algorithm + "\"/><enc:CipherData><enc:CipherReference URI=\"" + uri +
           "\"/></enc:CipherData></enc:EncryptedData></encryption>";
  };
  // Each case either fails with the given error or opens with exactly these titles. Encrypting a
  // content document refuses the book, while the font algorithm does not, and whitespace-only text
  // gives kNoText. A missing spine file, a missing or broken package document, or malformed markup
  // still open with what can be read.
  const struct {
    const char* what;
    EpubWriter writer;
    const char* error;  // nullptr: opens, with these titles
    std::vector<std::string> titles;
  } cases[] = {
      {"encrypted chapter",
       EpubWriter().add("META-INF/encryption.xml", encryption("OEBPS/b.xhtml", "http://www.w3.org/2001/04/xmlenc#aes128-cbc"))
           .add("OEBPS/content.opf", opf).add("OEBPS/a.xhtml", a).add("OEBPS/b.xhtml", "\x01\x02garbage"),
       kEncrypted, {}},
      {"obfuscated font only",
       EpubWriter().add("META-INF/encryption.xml", encryption("OEBPS/f.otf", "http://www.idpf.org/2008/embedding"))
           .add("OEBPS/content.opf", opf).add("OEBPS/a.xhtml", a).add("OEBPS/b.xhtml", b),
       nullptr, {"一", "二"}},
      {"spine names a missing file", EpubWriter().add("OEBPS/content.opf", opf).add("OEBPS/b.xhtml", b), nullptr, {"二"}},
      {"package document missing", EpubWriter().add("OEBPS/a.xhtml", a).add("OEBPS/b.xhtml", b), nullptr, {"一", "二"}},
      {"package document broken",
       EpubWriter().add("OEBPS/content.opf", "<package><spine><itemref idref=").add("OEBPS/a.xhtml", a),
       nullptr, {"一"}},
      {"no container document",
       EpubWriter("application/epub+zip", false).add("OEBPS/content.opf", opf).add("OEBPS/a.xhtml", a).add("OEBPS/b.xhtml", b),
       nullptr, {"一", "二"}},
      {"nothing to read", EpubWriter().add("OEBPS/content.opf", opf).add("OEBPS/a.xhtml", xhtml("<p> </p>")), kNoText, {}},
      {"malformed markup", EpubWriter().add("OEBPS/content.opf", opf).add("OEBPS/a.xhtml", "<h1>一</h2><p>甲<div><b>乙</i>"),
       nullptr, {"一"}},
  };
  for (const auto& c : cases) {
    // Every writer is written under the same default name and opened in the exact view.
    auto book = open(c.writer);
    if (c.error != nullptr) {
      ASSERT_FALSE(book) << c.what;
      EXPECT_EQ(book.error(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(book) << c.what << ": " << book.error();
    std::vector<std::string> titles;
    for (const auto& chapter : book->book.chapters) titles.push_back(chapter.title);
    EXPECT_EQ(titles, c.titles) << c.what;
  }
}

// Books as they come, each with what its first chapter ahead should be:
// the chapter itself, or nothing where the contents may not hold.
struct Layout {
  const char* what;
  EpubWriter writer;
  bool first_ahead;  // chapter 0 is had ahead
};

// Builds a cover that the contents leave out, then the given number of chapter documents, each
// named by one nav entry with the same title as its heading.
EpubWriter chapter_a_document(int chapters) {
  EpubWriter writer;
  std::vector<Item> items = {{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"cover", "cover.xhtml"}};
  std::vector<std::string> spine = {"cover"};
  std::string list;
  for (int i = 1; i <= chapters; ++i) {
    const std::string n = std::to_string(i);
    items.push_back({"c" + n, "c" + n + ".xhtml"});
    spine.push_back("c" + n);
    list += "<li><a href=\"c" + n + ".xhtml\">第" + n + "章 名" + n + "</a></li>";
    writer.add("OEBPS/c" + n + ".xhtml", xhtml("<h2>第" + n + "章 名" + n + "</h2><p>　　正文" + n + "。</p>"));
  }
  writer.add("OEBPS/content.opf", package_document(items, spine))
      .add("OEBPS/nav.xhtml", nav(list))
      .add("OEBPS/cover.xhtml", xhtml("<h1>书名</h1><p>作者</p>"));
  return writer;
}

TEST(EpubBook, AChapterIsHadAheadOnlyAsTheWholeBookGivesIt) {
  std::string converted;
  for (int i = 1; i <= 30; ++i) converted += "<p>第" + std::to_string(i) + "章</p><p>　　文" + std::to_string(i) + "。</p>";
  EpubWriter whole_text;
  whole_text
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"t", "t.xhtml"}, {"a", "a.xhtml"},
                             {"l", "l.xhtml"}},
                            {"t", "a", "l"}))
      .add("OEBPS/nav.xhtml", nav("<li><a href=\"t.xhtml\">封面</a></li><li><a href=\"a.xhtml\">正文</a></li>"
                                  "<li><a href=\"l.xhtml\">版权</a></li>"))
      .add("OEBPS/t.xhtml", xhtml("<p>书名</p>"))
      .add("OEBPS/a.xhtml", xhtml(converted))
      .add("OEBPS/l.xhtml", xhtml("<p>版权所有。</p>"));
  // The split book has only two entries, too few to go by, so its first chapter is not expected
  // ahead.
  const Layout layouts[] = {
      {"a chapter a document", chapter_a_document(12), true},
      {"a chapter split over files", split_book(), false},  // two entries: too few to go by
      {"a text converted whole", std::move(whole_text), false},
      {"volumes, then heading lines", testing::volumes_then_headings(), true},
  };
  for (const auto& layout : layouts) {
    const std::string path = layout.writer.write("ahead.epub");
    for (const bool smart : {false, true}) {
      auto whole = open_epub_book(path, smart);
      ASSERT_TRUE(whole) << layout.what << ": " << whole.error();
      const std::size_t count = whole->book.chapters.size();
      std::size_t had = 0, differing = 0;
      // The index runs one past the last chapter, so asking beyond the book is tried as well. Each
      // index gets a fresh container and reading.
      for (std::size_t index = 0; index <= count; ++index) {
        auto container = Container::open_file(path);
        ASSERT_TRUE(container) << container.error();
        auto reading = EpubReading::start(std::move(container).value(), smart);
        ASSERT_TRUE(reading) << reading.error();
        // chapter_ahead answers once per reading; asking again gives nothing.
        const auto ahead = (*reading)->chapter_ahead(index);
        EXPECT_FALSE((*reading)->chapter_ahead(index)) << "once only";
        // Whatever was asked ahead, finish must give the same chapters and exact_starts as the
        // whole book, and a second finish fails.
        auto finished = (*reading)->finish("ahead.epub");
        ASSERT_TRUE(finished) << finished.error();
        // Whatever was had ahead, the whole book is the book read at once.
        EXPECT_EQ(chapters_of(finished->book), chapters_of(whole->book)) << layout.what;
        EXPECT_EQ(finished->exact_starts, whole->exact_starts) << layout.what;
        EXPECT_FALSE((*reading)->finish("ahead.epub")) << "once only";
        if (index == 0) {
          EXPECT_EQ(ahead.has_value(), layout.first_ahead) << layout.what << " smart " << smart;
        }
        if (!ahead) continue;
        ++had;
        // No chapter is given ahead for the index past the end.
        ASSERT_LT(index, count) << "the book ended first";
        EXPECT_EQ(ahead->index, index);
        // A chapter given ahead that differs in title or text from the whole book's chapter at
        // that index counts as differing.
        if (ahead->title != whole->book.chapters[index].title || ahead->text != local::chapter_text(whole->book, index)) {
          ++differing;
        }
      }
      // In the volumes layout, only the whole book shows that heading lines outnumber the
      // contents, so some early answers must differ. Every other layout must match exactly.
      if (std::string_view(layout.what) == "volumes, then heading lines") {
        // Only the whole book shows the heading lines outnumber the contents: the caller compares.
        EXPECT_GT(differing, 0u) << smart;
      } else {
        EXPECT_EQ(differing, 0u) << layout.what << " smart " << smart;
      }
      // Where the contents hold, every chapter but the last (which ends with the book) is had ahead.
      if (layout.first_ahead && differing == 0) {
        // The last chapter ends only with the book, so where the contents hold, every chapter but
        // that one is expected ahead.
        EXPECT_EQ(had, count - 1) << layout.what << " smart " << smart;
      }
    }
  }
}

}  // namespace
}  // namespace sornel::epub
