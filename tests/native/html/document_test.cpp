/*
 * Tests for the HTML parser's Document and Element API, each built on the same steps: parse a
 * literal page, look up elements by selector, and compare a string made from the tree with an
 * expected literal. The helpers joined_texts, Trace and trace_by_children turn text nodes and
 * subtrees into such strings. The tests cover several areas: a tree with html, head and body for
 * any bytes, raw text and scripting, ignored charset hints, UTF-8 repair, walks and children,
 * attributes, handles outliving moves, depth and element limits, parsing on several threads, and
 * the html5lib dump format. The limit tests go through Access::parse, which also takes a depth
 * limit and, optionally, an element limit; Document::parse sets no element limit.
 */
#include "html/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "html/access.h"
#include "html/tree_dump.h"

namespace {

using sornel::html::Document;
using sornel::html::Element;
using sornel::html::Node;
using sornel::html::NodeKind;
using sornel::html::Scripting;

// Joins every descendant text with '|', so node boundaries show: texts "a" and "b" give "a|b", and
// an element with no text gives "".
std::string joined_texts(const Element& element) {
  std::string out;
  for (std::string_view text : element.descendant_texts()) {
    // The separator goes only between entries, so the result never starts or ends with '|'.
    if (!out.empty()) out += '|';
    out += text;
  }
  return out;
}

TEST(Document, AnyInputYieldsHtmlHeadAndBody) {
  // The NUL case is built with an explicit length of 10, because a plain literal would end the
  // string at its first NUL.
  const std::string inputs[] = {
      "",
      "plain text, no markup",
      std::string("\0\0<p>\0</p>", 10),
      "\xff\xfe<\x80\xc3",
      "</html></body></head>",
      "<frameset><frame></frameset>",
      "<table><math><mi><![CDATA[f]]>_",  // crashes other parsers
  };
  for (const std::string& input : inputs) {
    const Document document = Document::parse(input);
    EXPECT_EQ(document.document_element().tag_name(), "html");
    EXPECT_TRUE(document.select_first("head").has_value());
    // Each tree holds exactly one of body or frameset, so the frameset page counts through the
    // second term.
    EXPECT_EQ(document.select("body").size() + document.select("frameset").size(), 1u);
  }
}

// A tag cut off by the end of the text is dropped, so the tree is that of the
// text without it; the parser needs help where that text ends before the body.
TEST(Document, TagCutOffByTheEndIsDropped) {
  // A page ending in a cut-off tag, paired with the same page with that tag removed.
  struct DroppedCase {
    const char* page;
    const char* without_tag;
  };
  const DroppedCase cases[] = {
      {"</a/", ""},
      {"</p/", ""},
      {"<!--c--></a/", "<!--c-->"},
      {"<!DOCTYPE html></a/", "<!DOCTYPE html>"},
      {"<html></a/", "<html>"},
      {"<html><!--c--></a/", "<html><!--c-->"},
      {"<head></a/", "<head>"},
      {"<head><title>t</title></a/", "<head><title>t</title>"},
      {"<frameset></a/", "<frameset>"},
      {"x</a/", "x"},
      {"<a b=\"", ""},
  };
  for (const auto& c : cases) {
    const Document document = Document::parse(c.page);
    // The full dumps are compared, not just a selection, so the doctype, comments and implied
    // elements must agree as well.
    EXPECT_EQ(sornel::html::dump_tree(document), sornel::html::dump_tree(Document::parse(c.without_tag)))
        << c.page;
    EXPECT_EQ(document.document_element().tag_name(), "html") << c.page;
    EXPECT_TRUE(document.select_first("head").has_value()) << c.page;
  }
}

TEST(Document, NoscriptIsOneRawTextNodeWithScriptingOn) {
  const std::string page = "<body><noscript><p>Turn on <b>JavaScript</b></p>&amp;</noscript>";
  const Document on = Document::parse(page);
  const auto noscript = on.select_first("noscript");
  ASSERT_TRUE(noscript.has_value());
  // children() lists direct children only, so a single text child shows that the noscript content
  // was not parsed as markup.
  const std::vector<Node> children = noscript->children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].kind(), NodeKind::text);
  // In raw text even &amp; is left undecoded.
  EXPECT_EQ(children[0].text(), "<p>Turn on <b>JavaScript</b></p>&amp;");
  EXPECT_TRUE(on.select("p").empty());

  // The default is scripting on; off, the same text is markup.
  const Document off = Document::parse(page, Scripting::disabled);
  EXPECT_EQ(off.select("p").size(), 1u);
  // With scripting off the text splits at each element boundary, and the reference becomes a bare
  // &.
  EXPECT_EQ(joined_texts(*off.select_first("noscript")), "Turn on |JavaScript|&");
}

TEST(Document, RawTextKeepsCharacterReferencesAndMarkup) {
  struct RawCase {
    const char* page;
    const char* selector;
    Scripting scripting;
    const char* text;
  };
  // The style and head noscript cases also show that \r\n and a lone \r become \n in raw text. The
  // upper-case </NOSCRIPT> still closes the element.
  const RawCase cases[] = {
      // Raw text: references stay as written, also after an end tag of another element.
      {"<body><style>a</p>&amp;<!--&lt;-->\r\nb</style>", "style", Scripting::enabled,
       "a</p>&amp;<!--&lt;-->\nb"},
      {"<body><xmp></p>&amp;</xmp>", "xmp", Scripting::enabled, "</p>&amp;"},
      {"<body><iframe></p>&amp;</iframe>", "iframe", Scripting::enabled, "</p>&amp;"},
      {"<body><noembed></p>&amp;</noembed>", "noembed", Scripting::enabled, "</p>&amp;"},
      {"<body><noframes></p>&amp;</noframes>", "noframes", Scripting::enabled, "</p>&amp;"},
      {"<body><noscript><p>x</p>&amp;</noscript>", "noscript", Scripting::enabled, "<p>x</p>&amp;"},
      {"<head><noscript></p>&amp;\r</NOSCRIPT>", "noscript", Scripting::enabled, "</p>&amp;\n"},
      {"<body><noscript></p>&amp;", "noscript", Scripting::enabled, "</p>&amp;"},  // unclosed
      {"<body><script>s = '</p>&amp;';</script>", "script", Scripting::enabled, "s = '</p>&amp;';"},
      // Escapable raw text and ordinary content: references are decoded.
      {"<body><textarea></p>&amp;</textarea>", "textarea", Scripting::enabled, "</p>&"},
      {"<title></p>&amp;</title>", "title", Scripting::enabled, "</p>&"},
      {"<body><noscript></p>&amp;</noscript>", "noscript", Scripting::disabled, "&"},
      {"<body><svg><style>a<g/>&amp;</style></svg>", "style", Scripting::enabled,
       "a|&"},  // SVG's style is not raw
  };
  for (const auto& c : cases) {
    const Document document = Document::parse(c.page, c.scripting);
    const auto element = document.select_first(c.selector);
    ASSERT_TRUE(element.has_value()) << c.page;
    // Each element is found through its selector, so a wrong tree fails as a missing element or as
    // the wrong joined text.
    EXPECT_EQ(joined_texts(*element), c.text) << c.page;
  }
}

TEST(Document, CharsetDeclarationsInThePageAreIgnored) {
  // Were any honoured, the UTF-8 bytes would be re-read as another encoding.
  const char* pages[] = {
      "<meta charset=gbk><p>第一章 风起</p>",
      "<meta http-equiv=Content-Type content='text/html; charset=windows-1252'><p>第一章 风起</p>",
      "<?xml version='1.0' encoding='iso-8859-1'?><p>第一章 风起</p>",
      "\xef\xbb\xbf<meta charset=utf-16le><p>第一章 风起</p>",
  };
  for (const char* page : pages) {
    // Parsed as UTF-8 in every case, so the Chinese text comes back unchanged only if no
    // declaration switches the decoding.
    const Document document = Document::parse(page);
    const auto p = document.select_first("p");
    ASSERT_TRUE(p.has_value()) << page;
    EXPECT_EQ(joined_texts(*p), "第一章 风起") << page;
  }
}

TEST(Document, MalformedUtf8ReadsAsReplacementCharacters) {
  struct Utf8Case {
    std::string page;
    const char* text;
  };
  const Utf8Case cases[] = {
      {"<p>a\xff"
       "b</p>",
       "a\xef\xbf\xbd"
       "b"},
      {"<p>a\xe4\xb8</p>", "a\xef\xbf\xbd"},                            // a cut sequence is one replacement
      {"<p>\xc0\xaf</p>", "\xef\xbf\xbd\xef\xbf\xbd"},                  // an overlong form: one per byte
      {"<p>\xed\xa0\x80</p>", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"<p>中\xff文</p>", "中\xef\xbf\xbd文"},
      // Made the parser copy overlapping memory while merging text.
      {"           ></d>\xff\xff\xff\xff\xff\xff\xff\xff  ",
       ">\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd  "},
  };
  for (const auto& c : cases) {
    const Document document = Document::parse(c.page, Scripting::disabled);
    const auto p = document.select_first("p");
    // The last case has no p, so the whole document's text is checked. The leading spaces and the
    // stray end tag add no text, which is why the result starts at '>'. Each of the eight 0xff
    // bytes gives its own replacement.
    EXPECT_EQ(joined_texts(p ? *p : document.document_element()), c.text) << c.page;
  }
}

TEST(Document, DescendantTextsAreEveryTextNodeInDocumentOrder) {
  const Document document = Document::parse(
      "<div id=d>a<b>b<!--not text-->c</b><script>if (x < 1) y();</script><style>p{}</style>"
      "<template>t</template><textarea>&lt;u&gt;</textarea>"
      "<p>one\r\ntwo</p><br>e&nbsp;&#x4E2D;</div><p>after</p>");
  const auto div = document.select_first("#d");
  ASSERT_TRUE(div.has_value());
  // Script, style, template and textarea contents all count as text and the comment does not.
  // References are decoded and \r\n becomes \n.
  EXPECT_EQ(joined_texts(*div), "a|b|c|if (x < 1) y();|p{}|t|<u>|one\ntwo|e\xc2\xa0\xe4\xb8\xad");
  const auto br = document.select_first("br");
  // An element without text gives an empty list, not a list holding an empty string.
  EXPECT_TRUE(br->descendant_texts().empty());
}

// The walk as text: "name(" on entering, ")" on leaving, quoted text data.
struct Trace : sornel::html::TreeWalker {
  // The trace so far; walking <b>x</b> gives "b('x')".
  std::string out;
  void enter(const Element& element) override { out += std::string(element.tag_name()) + "("; }
  void leave(const Element&) override { out += ")"; }
  void text(std::string_view data) override { out += "'" + std::string(data) + "'"; }
};

// The same trace from children(), recursively.
void trace_by_children(const Element& element, std::string& out) {
  out += std::string(element.tag_name()) + "(";
  // Comment and doctype children are skipped, matching the walker, which only reports elements and
  // text.
  for (const Node& child : element.children()) {
    if (child.kind() == NodeKind::text) out += "'" + std::string(child.text()) + "'";
    if (auto inner = child.element()) trace_by_children(*inner, out);
  }
  out += ")";
}

TEST(Document, WalkVisitsTheSubtreeInDocumentOrder) {
  const Document document = Document::parse(
      "<!doctype html><title>T</title><div id=d>a<b>b<!--not text-->c</b><br><template>t<i>u</i></template>"
      "<table><tr><td>x</table><svg><g><text>s</text></g></svg>e</div><p>after<p><span>deep<em>er</em></"
      "span>");
  Trace from_div;
  document.select_first("#d")->walk(from_div);
  // The walk enters template content, the tbody the parser adds inside the table, and the SVG
  // subtree. The comment inside b leaves no trace.
  EXPECT_EQ(from_div.out,
            "div('a'b('b''c')br()template('t'i('u'))table(tbody(tr(td('x'))))svg(g(text('s')))'e')");
  // Every element's walk must match the trace built from children(), so the two views of a subtree
  // stay in step.
  for (const Element& element : document.select("*")) {
    Trace walked;
    element.walk(walked);
    std::string expected;
    trace_by_children(element, expected);
    EXPECT_EQ(walked.out, expected) << element.tag_name();
  }
  // No recursion: nesting far deeper than a stack of frames would take.
  std::string deep;
  // 9000 unclosed spans, each nested in the one before.
  for (int i = 0; i < 9000; ++i) deep += "<span>";
  deep += "x";
  Trace walked;
  Document::parse(deep).document_element().walk(walked);
  // The 9000 spans plus html, head and body make 9003. The matching count of ')' shows that every
  // entered element is also left.
  EXPECT_EQ(std::count(walked.out.begin(), walked.out.end(), '('), 9003);  // html, head, body and the spans
  EXPECT_EQ(std::count(walked.out.begin(), walked.out.end(), ')'), 9003);
  EXPECT_NE(walked.out.find("span('x')"), std::string::npos);
}

TEST(Document, AttributesIdAndClasses) {
  // The upper-case attribute names ID and CLASS are found through lower-case lookups. The class
  // value separates names with spaces, a tab and a newline.
  const Document document = Document::parse(
      "<div ID=main CLASS=' chapter\tcontent\nwide ' data-x data-y='' data-y='second' title=\"a &amp; b\">"
      "<a href=/next>next</a></div>");
  const Element div = *document.select_first("div");
  EXPECT_EQ(div.id(), "main");
  EXPECT_EQ(div.attribute("data-x"), std::optional<std::string_view>(""));
  EXPECT_EQ(div.attribute("data-y"), std::optional<std::string_view>(""));  // the first of duplicates counts
  EXPECT_EQ(div.attribute("title"), std::optional<std::string_view>("a & b"));
  EXPECT_EQ(div.attribute("href"), std::nullopt);
  EXPECT_TRUE(div.has_attribute("data-x"));
  EXPECT_FALSE(div.has_attribute("data"));

  struct ClassCase {
    const char* name;
    bool listed;
  };
  // Class tests match whole names, case-sensitively. An empty name or two names joined by a space
  // never match.
  const ClassCase classes[] = {{"chapter", true},         {"content", true}, {"wide", true},
                               {"Content", false},        {"chap", false},   {"", false},
                               {"chapter content", false}};
  for (const auto& c : classes) EXPECT_EQ(div.has_class(c.name), c.listed) << c.name;

  const Element link = *document.select_first("a");
  // A missing id reads as an empty string, not as an absent value.
  EXPECT_EQ(link.id(), "");
  EXPECT_FALSE(link.has_class("x"));
  EXPECT_EQ(link.attribute("href"), std::optional<std::string_view>("/next"));
}

TEST(Document, TagNamesAreLocalNames) {
  const Document document = Document::parse(
      "<DIV><My-Widget></My-Widget><clipPath></clipPath><svg><foreignobject></foreignobject>"
      "<clippath></clippath></svg><math><mi></mi></math></DIV>");
  std::vector<std::string_view> names;
  for (const Element& element : document.select("*")) names.push_back(element.tag_name());
  // Names outside SVG are lower-cased, custom and clipPath alike. Inside SVG the parser restores
  // the camel-case forms foreignObject and clipPath. The order is document order.
  const std::vector<std::string_view> expected = {"html",      "head",     "body", "div",
                                                  "my-widget", "clippath", "svg",  "foreignObject",
                                                  "clipPath",  "math",     "mi"};
  EXPECT_EQ(names, expected);
}

TEST(Document, ChildrenOfTheDocumentAndOfElements) {
  const Document document = Document::parse("<!DOCTYPE html><!--before--><p>x<!--c--><b>y</b>z</p>");
  // The document's own children are the doctype, the comment and the html element, in source
  // order.
  const std::vector<Node> top = document.children();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].kind(), NodeKind::document_type);
  // A doctype's text is its name.
  EXPECT_EQ(top[0].text(), "html");
  EXPECT_EQ(top[1].kind(), NodeKind::comment);
  EXPECT_EQ(top[1].text(), "before");
  ASSERT_EQ(top[2].kind(), NodeKind::element);
  EXPECT_EQ(top[2].element(), document.document_element());

  const std::vector<Node> children = document.select_first("p")->children();
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[0].kind(), NodeKind::text);
  EXPECT_EQ(children[0].text(), "x");
  EXPECT_FALSE(children[0].element().has_value());
  EXPECT_EQ(children[1].kind(), NodeKind::comment);
  EXPECT_EQ(children[1].text(), "c");
  ASSERT_EQ(children[2].kind(), NodeKind::element);
  EXPECT_EQ(children[2].element()->tag_name(), "b");
  // An element node's text() is empty; its content is reached through element().
  EXPECT_EQ(children[2].text(), "");
  EXPECT_EQ(children[3].text(), "z");
}

TEST(Document, OutlivesItsInputAndKeepsHandlesAcrossMoves) {
  std::vector<Document> documents;
  std::vector<Element> paragraphs;
  // push_back may reallocate and move earlier documents, so handles taken before a later push must
  // survive that too.
  for (int i = 0; i < 3; ++i) {
    std::string page = "<p title='t" + std::to_string(i) + "'>text " + std::to_string(i) + "</p>";
    documents.push_back(Document::parse(page));
    paragraphs.push_back(*documents.back().select_first("p"));
    // Overwriting the input after parsing checks that the tree keeps its own copy of text and
    // attribute values.
    page.assign(page.size(), 'X');  // the tree must hold its own copies
  }
  Document moved = std::move(documents[1]);
  Document assigned = Document::parse("<i>");
  assigned = std::move(documents[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(joined_texts(paragraphs[i]), "text " + std::to_string(i));
    EXPECT_EQ(paragraphs[i].attribute("title"), std::optional<std::string_view>("t" + std::to_string(i)));
  }
  // Handles compare equal when they point at the same node, so the element found in the moved-to
  // document equals the handle taken before the move.
  EXPECT_EQ(moved.select_first("p"), paragraphs[1]);
  EXPECT_EQ(assigned.select_first("p"), paragraphs[2]);
}

// Repeats a tag: nested("<p>", 3) gives "<p><p><p>".
std::string nested(const char* tag, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += tag;
  return out;
}

TEST(Document, StopsAtTheDepthLimitKeepingWhatCameBefore) {
  using sornel::html::Access;
  // A small limit: the behaviour, not the cost.
  struct DepthCase {
    std::string page;
    bool reached;
  };
  // With a limit of 100, the element that would be the 101st open one stops the parse. For
  // example, html, body and 98 divs make 100 open, so the 99th div or an img at that depth is cut.
  const DepthCase cases[] = {
      {"<p>before</p>" + nested("<div>", 97) + "deep", false},  // html and body are open too: 99
      {"<p>before</p>" + nested("<div>", 99) + "deep" + "<p>after</p>", true},
      {"<p>before</p>" + nested("<div></div>", 5000), false},  // long but flat
      {"<p>before</p>" + nested("<p>", 5000), false},          // each p closes the one before
      {"<p>before</p>" + nested("<span>", 200) + nested("</span>", 200), true},
      {"<p>before</p>" + nested("<div>", 98) + "<img>after<p>x</p>",
       true},  // the limit hit by a void element
      {"<p>before</p>" + nested("<b>", 150) + "bold<p>x</p>",
       true},  // formatting elements come back after the cut
      {"<p>before</p><table>" + nested("<div>", 150) + "<td>x<p>y</p>", true},
  };
  for (const auto& c : cases) {
    // Arguments: scripting, then a limit of 100 open elements.
    const Document document = Access::parse(c.page, Scripting::enabled, 100);
    EXPECT_EQ(document.depth_limit_reached(), c.reached) << c.page.substr(0, 40);
    // Content parsed before the cut is kept, so the first paragraph is always there.
    EXPECT_EQ(joined_texts(*document.select_first("p")), "before");
    EXPECT_TRUE(document.select_first("body").has_value());
    if (c.reached) {
      EXPECT_EQ(document.select("p").size(), 1u)
          << c.page.substr(c.page.size() - 20);  // nothing after the cut
    }
  }
}

TEST(Document, CutInsideTheHeadStillLeavesABody) {
  const Document document = sornel::html::Access::parse(
      "<head>" + nested("<template>", 150) + "<body><p>x</p>", Scripting::enabled, 100);
  EXPECT_TRUE(document.depth_limit_reached());
  EXPECT_EQ(document.select("template").size(), 98u);  // inside html and head
  // A body is still added although the <body> tag lies after the cut.
  EXPECT_TRUE(document.select_first("body").has_value());
  EXPECT_FALSE(document.select_first("p").has_value());
}

TEST(Document, DeepNestingEndsParsingEarly) {
  // 2.4 MiB of unclosed divs: half a million levels, hours without the limit.
  const Document document = Document::parse("<p>start</p>" + nested("<div>", 500'000) + "end");
  EXPECT_TRUE(document.depth_limit_reached());
  // html and body take two of the max_open_elements slots, which leaves max_open_elements - 2 for
  // the divs.
  EXPECT_EQ(document.select("div").size(), Document::max_open_elements - 2);  // inside html and body
  // The final "end" is dropped with everything after the cut, so only "start" remains.
  EXPECT_EQ(joined_texts(document.document_element()), "start");

  // 100,000 siblings, yet never more than four elements open at once, so the depth limit is not
  // hit.
  const Document flat = Document::parse(nested("<div><p>paragraph</p></div>", 100'000));
  EXPECT_FALSE(flat.depth_limit_reached());
  EXPECT_EQ(flat.select("p").size(), 100'000u);
}

TEST(Document, StopsAfterAnElementLimitKeepingWhatCameBefore) {
  // html, head and body count: 3 elements before the first paragraph.
  struct ElementCase {
    std::string page;
    bool reached;
    std::size_t paragraphs;
  };
  const ElementCase cases[] = {
      {nested("<p>x", 97), false, 97},                     // exactly 100 elements
      {nested("<p>x", 98), true, 97},                      // one more: cut before it
      {nested("<p>x", 95) + "<table><td>y", true, 95},     // implied tbody and tr count too
      {nested("<!-- c -->text", 5000), false, 0},          // comments and text are no elements
      {nested("<p>x", 5000), true, 97},
  };
  for (const auto& c : cases) {
    // A depth limit of 10000 that these flat pages never reach, and an element limit of 100.
    const Document document = sornel::html::Access::parse(c.page, Scripting::enabled, 10000, 100);
    EXPECT_EQ(document.element_limit_reached(), c.reached) << c.page.substr(c.page.size() - 20);
    EXPECT_FALSE(document.depth_limit_reached());
    EXPECT_EQ(document.select("p").size(), c.paragraphs) << c.page.substr(c.page.size() - 20);
    EXPECT_TRUE(document.select_first("body").has_value());
  }
  // Without a limit, as every parse but a downloaded page's.
  EXPECT_FALSE(Document::parse(nested("<p>x", 5000)).element_limit_reached());
}

// Documents are parsed on several worker threads at once, and parser trees
// are handed from one document to the next.
TEST(Document, ParsesOnSeveralThreadsWithSharedSelectors) {
  // Parsed once and only read by all four threads.
  const auto paragraphs = sornel::html::Selector::parse("#content p");
  ASSERT_TRUE(paragraphs.ok());
  std::vector<std::thread> threads;
  // Each thread writes only its own counter, so no lock is needed; they are read after every join.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Paragraph counts cycle from 0 to 16, so some pages have no paragraphs.
        const int count = (t * 200 + i) % 17;
        std::string page = "<div id=content>";
        // The b inside noscript becomes an element only with scripting disabled; enabled, it stays
        // raw text.
        for (int p = 0; p < count; ++p) page += "<p>" + std::to_string(p) + "<noscript><b>x</b></noscript>";
        const Document document =
            Document::parse(page, i % 2 == 0 ? Scripting::enabled : Scripting::disabled);
        const size_t bold = document.select("b").size();
        // Odd iterations parse with scripting disabled, so only those pages, when they have a
        // paragraph, hold a b element.
        const bool expected_bold = i % 2 == 1 && count > 0;
        if (document.select(*paragraphs).size() != static_cast<size_t>(count) ||
            (bold > 0) != expected_bold) {
          ++mismatches[t];
        }
      }
    });
  }
  // Every thread must finish before the counters are compared.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(TreeDump, PrintsTheHtml5libFormat) {
  const Document document = Document::parse(
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"\"><!--c--><title>T</title>"
      "<p b=2 a=1>x<template><i>y</i></template><svg viewbox='0 0 1 1' xlink:href=#a><path/></svg>");
  // The dump sorts attributes by name (b=2 a=1 prints a then b) and pads comment text with spaces.
  // It also prefixes SVG elements with "svg", restores viewBox's case, splits xlink:href into
  // namespace and name, and puts template children under "content".
  EXPECT_EQ(sornel::html::dump_tree(document),
            "| <!DOCTYPE html \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"\">\n"
            "| <!-- c -->\n"
            "| <html>\n"
            "|   <head>\n"
            "|     <title>\n"
            "|       \"T\"\n"
            "|   <body>\n"
            "|     <p>\n"
            "|       a=\"1\"\n"
            "|       b=\"2\"\n"
            "|       \"x\"\n"
            "|       <template>\n"
            "|         content\n"
            "|           <i>\n"
            "|             \"y\"\n"
            "|       <svg svg>\n"
            "|         viewBox=\"0 0 1 1\"\n"
            "|         xlink href=\"#a\"\n"
            "|         <svg path>\n");
}

}  // namespace
