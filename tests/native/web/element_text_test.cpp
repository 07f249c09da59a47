/*
 * Checks element_text, which turns an element's text nodes into trimmed lines with blanks where
 * elements meet, against a table of small documents. It then checks that TextIndex, which computes
 * that text for every element of a document in one structure, gives each element the same string
 * with matching byte and character counts. Later tests cover selector positions with subtree sums,
 * very deep trees, first_text, trim_white_space and pages holding NUL bytes.
 */
#include "web/element_text.h"

#include <gtest/gtest.h>

#include <string>

#include "html/document.h"
#include "text/utf8.h"
#include "web/page_document.h"
#include "web/text_index.h"
#include "web/words.h"

namespace sornel::web {
namespace {

struct Case {
  const char* name;
  const char* html;  // the element under test has id "t"
  const char* text;
};

// Each row is parsed as a whole document, so the parser may wrap it in html and body; only the
// element with id t is read. The rows show that source line feeds break lines, element boundaries
// become one blank, and whitespace at each line's ends is dropped.
const Case kCases[] = {
    {"paragraph indentation", "<div id=t>\u3000\u3000第一段\n\u3000\u3000第二段\n</div>", "第一段\n第二段"},
    {"inline markup gains blanks", "<p id=t>甲<b>乙</b>丙</p>", "甲 乙 丙"},
    {"carriage return before line feed", "<div id=t>a&#13;\nb&#13;\n</div>", "a\nb"},
    {"lone carriage return is a blank", "<div id=t>a&#13;b</div>", "a b"},
    {"the parser turns source CR LF and CR into LF", "<div id=t>a\r\nb\rc</div>", "a\nb\nc"},
    {"blank and space-only lines dropped", "<div id=t>a\n\n   \n\t\nb</div>", "a\nb"},
    {"elements never break lines", "<div id=t><p>a</p><p>b</p></div>", "a b"},
    {"br contributes nothing", "<div id=t>a<br>b<br/>c</div>", "a b c"},
    {"line feeds in the source break lines", "<div id=t><p>a</p>\n<p>b</p></div>", "a\nb"},
    {"line feed in a text node of its own", "<div id=t>a<span>\n</span>b</div>", "a\nb"},
    {"inner runs collapse to one blank", "<div id=t>a \t\u00A0\u2003\u205F b</div>", "a b"},
    {"entities for whitespace", "<div id=t>&#12288;a&nbsp;&nbsp;b&#x3000;</div>", "a b"},
    {"other line separators are blanks", "<div id=t>a\u2028b\u2029c\u0085d\u000Be\u000Cf</div>",
     "a b c d e f"},
    {"U+FEFF and U+200B are not whitespace", "<div id=t>\uFEFFa\u200Bb</div>", "\uFEFFa\u200Bb"},
    {"a final line feed starts no line", "<div id=t>a\n</div>", "a"},
    {"script and style text count", "<div id=t>a<script>var x = 1;</script><style>p{}</style></div>",
     "a var x = 1; p{}"},
    {"comments are not text", "<div id=t>a<!-- note -->b</div>", "a b"},
    {"noscript is raw text with scripting on", "<div id=t><noscript><p>x</p></noscript></div>", "<p>x</p>"},
    {"nested elements in document order", "<div id=t>1<div>2<div>3</div>4</div>5</div>", "1 2 3 4 5"},
    {"empty", "<div id=t></div>", ""},
    {"whitespace only", "<div id=t> \n\u3000 \n</div>", ""},
};

TEST(ElementText, NormalisesTextNodesIntoLines) {
  for (const Case& c : kCases) {
    auto document = html::Document::parse(c.html);
    auto element = document.select_first("#t");
    ASSERT_TRUE(element) << c.name;
    EXPECT_EQ(element_text(*element), c.text) << c.name;
  }
}

// The index that scores candidates must give every element exactly its element_text.
void expect_index_agrees(const html::Document& document, const std::string& name) {
  TextIndex index(document);
  ASSERT_GT(index.element_count(), 0u);
  // Every index position is compared with a fresh element_text on the element it maps to. The byte
  // count must equal the string's size and the character count its number of scalar values, so a
  // stored count that drifted from the stored text also fails.
  for (std::size_t i = 0; i < index.element_count(); ++i) {
    const std::string expected = element_text(index.element(i));
    ASSERT_EQ(index.text(i), expected) << name << " element " << i;
    ASSERT_EQ(index.text_bytes(i), expected.size()) << name << " element " << i;
    ASSERT_EQ(index.text_characters(i), scalar_count(expected)) << name << " element " << i;
  }
}

TEST(ElementText, TheDocumentIndexAgreesForEveryElement) {
  for (const Case& c : kCases) {
    // The text and line feeds around each fragment give the body and html elements more text than
    // the target, and each of them must still match its own element_text.
    expect_index_agrees(html::Document::parse(std::string("<body>x\n") + c.html + "\ny</body>"), c.name);
  }
}

TEST(ElementText, TheDocumentIndexMapsSelectorMatchesToPositions) {
  auto document = html::Document::parse("<p>a</p><div><p>b</p><a href=x>c</a></div><p>d</p>");
  TextIndex index(document);
  // positions maps a selection to index positions in document order; the p inside the div falls
  // between the two top-level ones, and the a is not selected.
  auto positions = index.positions(document.select("p"));
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(index.text(positions[0]), "a");
  EXPECT_EQ(index.text(positions[1]), "b");
  EXPECT_EQ(index.text(positions[2]), "d");

  // A weight of one goes on each p. subtree_sums returns a function giving an element's total over
  // itself and its descendants, so the div counts only its nested p.
  std::vector<std::int64_t> weights(index.element_count(), 0);
  for (auto p : positions) weights[p] = 1;
  auto sums = index.subtree_sums(weights);
  auto div = index.positions(document.select("div"));
  ASSERT_EQ(div.size(), 1u);
  EXPECT_EQ(sums(div[0]), 1);
  EXPECT_EQ(sums(0), 3);  // the html element holds them all
}

TEST(ElementText, DeepNestingDoesNotExhaustTheStack) {
  std::string page = "<body>";
  // The spans are never closed, so the tree gets as deep as the parser allows: more than 5000
  // levels, per the assertion below.
  for (int i = 0; i < 20000; ++i) page += "<span>";
  page += "deep";
  auto document = html::Document::parse(page);
  TextIndex index(document);
  // How deep the parser lets the tree grow is its own business; the walk must cope with it.
  EXPECT_GT(index.element_count(), 5000u);
  // Position 0 is the document element.
  EXPECT_EQ(index.text(0), element_text(document.document_element()));
}

TEST(FirstText, TakesOnlyTheFirstMatchOfEachSelector) {
  struct FirstCase {
    const char* html;
    const char* text;
  };
  // Each selector is tried in order, and only its first match is used. A first match that is empty
  // or only whitespace moves on to the next selector. If no selector gives text, the result is
  // empty.
  const FirstCase cases[] = {
      {"<h1>A</h1><h1>B</h1><title>T</title>", "A"},
      {"<h1></h1><h1>B</h1><title>T</title>", "T"},  // the later h1 is never looked at
      {"<h1> \u3000 </h1><title>T</title>", "T"},
      {"<p>no heading</p>", ""},
  };
  for (const FirstCase& c : cases) {
    auto document = html::Document::parse(c.html);
    EXPECT_EQ(first_text(document, {"h1", "title"}), c.text) << c.html;
  }
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  // Whitespace inside, such as the no-break space, stays; only the runs at both ends go.
  EXPECT_EQ(trim_white_space("\u3000 a \u00A0b\u2003\n"), "a \u00A0b");
  EXPECT_EQ(trim_white_space("\uFEFFa\uFEFF"), "\uFEFFa\uFEFF");
  EXPECT_EQ(trim_white_space(" \u3000 "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(ElementText, NulBytesInThePageStillGiveValidText) {
  // The parser library loses its place after NULs and can cut a character in two.
  const std::string html = std::string("<p id=t>abc") + std::string(10, '\0') + "你好世界" + '\0' + "啊</p>";
  const html::Document document = html::Document::parse(html);
  // Only validity and the leading run are checked; the test fixes no exact text after the NUL
  // bytes.
  const std::string text = element_text(*document.select_first("#t"));
  EXPECT_TRUE(text::is_valid_utf8(text)) << text;
  EXPECT_EQ(text.rfind("abc你好世界", 0), 0u) << text;
}

TEST(ParsePage, NulBytesAreDroppedBeforeParsing) {
  const std::string html = std::string("<p id=t>abc") + std::string(10, '\0') + "defghijklmnop" + '\0' + "q</p>";
  // parse_page removes the NUL bytes before parsing, so the letters on both sides join into one
  // run.
  const html::Document document = parse_page(html);
  EXPECT_EQ(element_text(*document.select_first("#t")), "abcdefghijklmnopq");
}

}  // namespace
}  // namespace sornel::web
