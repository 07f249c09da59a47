// The streamed reading of a content document against the parsed tree's:
// wherever the stream reads a document, the lines, anchors and headings are
// the tree's to the byte.
#include "epub/xhtml_stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "epub/container.h"
#include "epub/markup.h"

namespace sornel::epub {
namespace {

struct Lines {
  std::string out;
  Anchors anchors;
  std::vector<std::pair<std::size_t, std::size_t>> headings;
  bool operator==(const Lines&) const = default;
};
void PrintTo(const Lines& lines, std::ostream* os) {
  *os << "{" << lines.out << "| " << lines.anchors.size() << " anchors, " << lines.headings.size() << " headings}";
}

// Every id of the document asked for, as the contents would.
Anchors anchors_for(const std::string& document) {
  Anchors anchors{{"none", kNotFound}};
  for (const std::string key : {"id=\"", "name=\""}) {
    for (std::size_t at = document.find(key); at != std::string::npos; at = document.find(key, at + 1)) {
      const std::size_t from = at + key.size();
      anchors.emplace(document.substr(from, document.find('"', from) - from), kNotFound);
    }
  }
  return anchors;
}

Lines by_tree(const std::string& document) {
  Lines lines{"before\n", anchors_for(document), {}};
  std::vector<HeadingSpan> headings;
  append_content_lines(parse_xml_document(document), lines.out, lines.anchors, headings);
  for (const auto& h : headings) lines.headings.emplace_back(h.begin, h.end);
  return lines;
}

// The stream's lines, or nothing when it declines (and then it must leave
// everything as it was).
std::optional<Lines> by_stream(const std::string& document) {
  Lines lines{"before\n", anchors_for(document), {}};
  const Anchors untouched = lines.anchors;
  std::vector<HeadingSpan> headings{{0, 6}};
  if (!append_streamed_lines(decode_document(document), lines.out, lines.anchors, headings)) {
    EXPECT_EQ(lines.out, "before\n");
    EXPECT_EQ(lines.anchors, untouched);
    EXPECT_EQ(headings.size(), 1u);
    return std::nullopt;
  }
  for (std::size_t i = 1; i < headings.size(); ++i) lines.headings.emplace_back(headings[i].begin, headings[i].end);
  return lines;
}

std::string page(const std::string& body, const std::string& head = "<title>书</title>") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
         "xmlns:epub=\"http://www.idpf.org/2007/ops\">\n<head>\n" +
         head + "\n<link href=\"a.css\" rel=\"stylesheet\" type=\"text/css\"/>\n</head>\n<body>\n" + body +
         "\n</body>\n</html>\n";
}

TEST(XhtmlStream, ReadsPlainDocumentsAsTheTreeDoes) {
  const char* bodies[] = {
      "<h2 id=\"c1\">第一章 风起</h2>\n<p>　　山风吹过。</p>\n<p>他走了。</p>",
      "<p>  one\n   two <br/>three<br/><br/>four  </p>",
      "<p>乃子、丑、寅\n、卯、辰\nand so\non</p><p>天\n地 人</p>",
      "<p>字<img src=\"a.png\" alt=\"x\"/>字</p><figure><img src=\"b.jpg\"/></figure><p><input type=\"image\"/></p>",
      "<p><ruby>漢<rp>(</rp><rt>かん</rt><rp>)</rp>字<rt>じ</rt></ruby>です</p>",
      "<script type=\"text/javascript\">var a = 1;</script><style>p{}</style><p>正文</p>",
      "<p>a &amp; b &lt;c&gt; &#x4E00;&#20108; caf&#233;&nbsp;! &quot;&apos; & x</p>",
      "<p><![CDATA[if (a < b && c) <br/>]]>after</p>",
      "<p>one<a id=\"x\"/>two</p><div/><p>three</p><span/>",
      "<p>   </p><p></p><div><p>x</p></div>",
      "<div id=\"top\"><h1>第一卷</h1><h2 class=\"c\">第1章<br/>山</h2><p>a<!-- note -->b</p><p>c <!-- x -->\n d</p></div>",
      // A comment parts two text nodes: the blank before it stays one between wide characters.
      "<p>天 <!-- x -->\n地</p><p>天<!-- x -->\n地</p>",
      "<p>正文<a id=\"mid\"/>中</p><p><span id=\"late\">后</span></p><a name=\"named\"></a><p>尾</p>",
      "<ul><li>一</li><li>二<ol><li>甲</li></ol></li></ul><dl><dt>名</dt><dd>释</dd></dl>",
      "<blockquote><p>引</p></blockquote><hr/><section><h3>节</h3><p>文<em>强<b>粗</b></em>。</p></section>",
      "<p>line\r\nbreaks\rhere</p>",
      "<p>a<?pi x?>b</p>",
      "<p><a href=\"#x\"><sup>1</sup></a> foot</p><aside epub:type=\"footnote\" id=\"x\"><p>note</p></aside>",
  };
  for (const char* body : bodies) {
    const std::string document = page(body);
    const auto streamed = by_stream(document);
    ASSERT_TRUE(streamed.has_value()) << body;
    EXPECT_EQ(*streamed, by_tree(document)) << body;
  }
  // A self-closed title and head, and no head at all.
  for (const std::string& document :
       {page("<p>x</p>", "<title/><script src=\"a.js\"/>"),
        std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head/><body><p>y</p></body></html>"),
        std::string("<html><body id=\"b\"><p>z</p></body></html>")}) {
    const auto streamed = by_stream(document);
    ASSERT_TRUE(streamed.has_value()) << document;
    EXPECT_EQ(*streamed, by_tree(document)) << document;
  }
}

TEST(XhtmlStream, DeclinesWhatTheParserBuildsOtherwise) {
  const char* bodies[] = {
      // Implied ends and misnesting the tags do not show.
      "<p>a<div>b</div>c</p>", "<p>a<p>b</p>c</p>", "<h1>a<h2>b</h2></h1>", "<ul><li>a<li>b</li></li></ul>",
      "<ul><li>a<div><li>b</li></div></li></ul>", "<dl><dd>a<span><dt>b</dt></span></dd></dl>",
      "<a href=\"1\">x<a href=\"2\">y</a></a>", "<p>x</p></br><p>y</p>", "<p>a<hr/>b</p>",
      // Tables, preformatted text, forms, foreign content.
      "<table><tr><td>a</td></tr></table>", "<pre>\ncode</pre>", "<form><p>x</p></form>",
      "<div><svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"c.png\"/></svg></div>", "<textarea>x</textarea>",
      // Entities the XML ones do not cover, references without their semicolon, replaced code points.
      "<p>&hellip;</p>", "<p>&amp x</p>", "<p>&#128;</p>", "<p>&#0;</p>",
      // Not well-formed, or markup where the stream cannot follow it.
      "<p>a < b</p>", "<P>x</P>", "<p>x", "<p><b>x</p></b>", "<p class=x>y</p>", "<p hidden>y</p>",
      "<script>if (a <b) x();</script>", "<p>a<!-- x -- y -->b</p>", "<epub:switch><p>x</p></epub:switch>",
  };
  for (const char* body : bodies) {
    const std::string document = page(body);
    EXPECT_FALSE(by_stream(document).has_value()) << body;
  }
  // Text outside the body goes into it in the tree.
  EXPECT_FALSE(by_stream("<html><head><p>x</p></head><body></body></html>").has_value());
  EXPECT_FALSE(by_stream("<html><body><p>x</p></body>after</html>").has_value());
  EXPECT_FALSE(by_stream("<p>no html</p>").has_value());
  EXPECT_FALSE(by_stream(page(std::string("<p>a\0b</p>", 10))).has_value());
  EXPECT_FALSE(by_stream("<!DOCTYPE html [<!ENTITY e \"x\">]><html><body>&e;</body></html>").has_value());
}

// The real books' documents: every one the stream reads gives the tree's lines.
TEST(XhtmlStream, RealBooksReadAsTheTreeReadsThem) {
  const std::filesystem::path folder = std::string(SORNEL_SHARED_DIR) + "/books";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << folder << " is absent";
  std::size_t streamed = 0;
  std::size_t documents = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".epub") continue;
    auto container = Container::open_file(entry.path().string());
    ASSERT_TRUE(container) << entry.path();
    for (const auto& name : container->names()) {
      if (!name.ends_with(".xhtml") && !name.ends_with(".html")) continue;
      auto bytes = container->read(name);
      ASSERT_TRUE(bytes) << name;
      ++documents;
      const auto lines = by_stream(*bytes);
      if (!lines) continue;
      ++streamed;
      EXPECT_EQ(*lines, by_tree(*bytes)) << entry.path() << " " << name;
    }
  }
  // Plain text documents make up most of them.
  EXPECT_GT(streamed * 2, documents) << streamed << " of " << documents;
}

}  // namespace
}  // namespace sornel::epub
