#include "epub/content_document.h"

#include <gtest/gtest.h>

#include <string>

#include "epub/markup.h"

namespace sornel::epub {
namespace {

std::string lines_of(const std::string& body, const std::string& head = "<title/>") {
  const std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>" +
                               head + "</head><body>" + body + "</body></html>";
  std::string out;
  Anchors anchors;
  std::vector<HeadingSpan> headings;
  append_content_lines(parse_xml_document(document), out, anchors, headings);
  return out;
}

TEST(ContentDocument, LinesAsTheReaderExpectsThem) {
  const struct {
    const char* body;
    const char* lines;
  } cases[] = {
      {"<h2>第一章 风起</h2><p>　　山风吹过。</p><p>他走了。</p>", "第一章 风起\n　　山风吹过。\n他走了。\n"},
      // Line breaks, and whitespace collapsed as a browser shows it.
      {"<p>  one\n   two <br/>three<br/><br/>four  </p>", "one two\nthree\nfour\n"},
      // Hard-wrapped Chinese joins without a blank; Latin words keep one.
      {"<p>乃子、丑、寅\n、卯、辰\nand so\non</p>", "乃子、丑、寅、卯、辰 and so on\n"},
      {"<p>天\n地 人</p>", "天地 人\n"},
      // Images, in the line or alone, also inside SVG.
      {"<p>字<img src=\"a.png\" alt=\"x\"/>字</p><figure><img src=\"b.jpg\"/></figure>", "字［图］字\n［图］\n"},
      {"<div><svg xmlns=\"http://www.w3.org/2000/svg\"><title>cover</title><image href=\"c.png\"/></svg></div>",
       "［图］\n"},
      // Ruby keeps the base text.
      {"<p><ruby>漢<rp>(</rp><rt>かん</rt><rp>)</rp>字<rt>じ</rt></ruby>です</p>", "漢字です\n"},
      // Scripts and styles say nothing.
      {"<script>var a = '<p>x</p>';</script><style>p{}</style><p>正文</p>", "正文\n"},
      // Entities, named and numeric, and CDATA.
      {"<p>a &amp; b &lt;c&gt; &#x4E00;&#20108; caf&#233;&nbsp;!</p>", "a & b <c> 一二 caf\u00e9\u00a0!\n"},
      {"<p><![CDATA[if (a < b && c) <br/>]]></p>", "if (a < b && c) <br/>\n"},
      // Self-closed elements that HTML would leave open.
      {"<p>one<a id=\"x\"/>two</p><div/><p>three</p><span/>", "onetwo\nthree\n"},
      {"<pre>  code\n    indented\n</pre>", "  code\n    indented\n"},
      {"<table><tr><td>CHAPTER I</td><td>Sowing</td></tr><tr><td>II</td></tr></table>", "CHAPTER I Sowing\nII\n"},
      {"<p>   </p><p></p><div><p>x</p></div>", "x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.body), c.lines) << c.body;
}

TEST(ContentDocument, TitleSelfClosedDoesNotSwallowTheBody) {
  EXPECT_EQ(lines_of("<p>正文</p>", "<title/><script src=\"a.js\"/><link rel=\"stylesheet\" href=\"a.css\"/>"), "正文\n");
}

TEST(ContentDocument, AnchorsAndHeadings) {
  const std::string document = "<html><body><p>前言</p><h2 id=\"c1\">第一章<br/>风起</h2><p>正文<a id=\"mid\"/>中</p>"
                               "<p><span id=\"late\">后</span></p></body></html>";
  std::string out = "before\n";
  Anchors anchors{{"c1", kNotFound}, {"mid", kNotFound}, {"late", kNotFound}, {"none", kNotFound}};
  std::vector<HeadingSpan> headings;
  append_content_lines(parse_xml_document(document), out, anchors, headings);
  EXPECT_EQ(out, "before\n前言\n第一章\n风起\n正文中\n后\n");
  EXPECT_EQ(out.substr(anchors["c1"], 9), "第一章");
  EXPECT_EQ(out.substr(anchors["mid"], 6), "正文");  // an anchor inside a line starts that line
  EXPECT_EQ(out.substr(anchors["late"], 3), "后");
  EXPECT_EQ(anchors["none"], kNotFound);
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(out.substr(headings[0].begin, headings[0].end - headings[0].begin), "第一章\n风起");
}

TEST(Markup, DeclaredEncodingDecodes) {
  // 第一章 你好 in GBK.
  const std::string gbk = "\xB5\xDA\xD2\xBB\xD5\xC2 \xC4\xE3\xBA\xC3";
  EXPECT_EQ(decode_document("<?xml version=\"1.0\" encoding=\"GBK\"?><p>" + gbk + "</p>"),
            "<?xml version=\"1.0\" encoding=\"GBK\"?><p>第一章 你好</p>");
  EXPECT_EQ(decode_document("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"/>" + gbk),
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"/>第一章 你好");
  // A UTF-8 document stays as it is, declared or not.
  EXPECT_EQ(decode_document("<?xml version='1.0' encoding='utf-8'?>第一章"), "<?xml version='1.0' encoding='utf-8'?>第一章");
  EXPECT_EQ(decode_document("第一章"), "第一章");
  // A byte-order mark wins over the declaration.
  EXPECT_EQ(decode_document(std::string("\xFF\xFE<\0p\0>\0", 8)), "<p>");
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\"?><meta charset=\"UTF-16\"/>"), "utf-16");
}

}  // namespace
}  // namespace sornel::epub
