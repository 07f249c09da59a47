#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/document.h"

namespace {

using sornel::html::Document;
using sornel::html::Element;
using sornel::html::Selector;

// The ids of the elements, "-" for one without an id.
std::string ids(const std::vector<Element>& elements) {
  std::string out;
  for (const Element& element : elements) {
    if (!out.empty()) out += ' ';
    out += element.id().empty() ? std::string("-") : std::string(element.id());
  }
  return out;
}

// Every element of the document in document order, by a walk.
std::vector<Element> all_elements(const Document& document) {
  struct Collect : sornel::html::TreeWalker {
    std::vector<Element> elements;
    void enter(const Element& element) override { elements.push_back(element); }
    void leave(const Element&) override {}
    void text(std::string_view) override {}
  } collect;
  document.document_element().walk(collect);
  return collect.elements;
}

std::vector<Element> matching(const std::vector<Element>& elements, const Selector& selector) {
  std::vector<Element> out;
  for (const Element& element : elements) {
    if (element.matches(selector)) out.push_back(element);
  }
  return out;
}

struct SelectCase {
  const char* selector;
  const char* expected;
};

// The selectors the extraction code uses, over one page that holds near misses for each.
TEST(Select, ExtractionSelectorsMatchInDocumentOrder) {
  const Document document = Document::parse(R"(<!doctype html>
<title id=t1>Book</title>
<body id=b>
<div id=content class="x content y"><p id=p1>one<p id=p2>two</div>
<div id=d2 class=contents><p id=p3>three</div>
<div id=d3 class=CONTENT></div>
<section id=s1 role=main><h2 id=h2a>a</h2></section>
<section id=s2 role="main navigation"></section>
<section id=s3 role=Main></section>
<article id=a1><h2 id=h2b>b</h2><article id=a2><h2 id=h2c>c</h2></article><div><h2 id=h2d>d</h2></div></article>
<main id=m1><h1 id=h1a></h1><h2 id=h2e>e</h2></main>
<h2 id=h2f>f</h2>
<a id=l1 href="x">x</a><a id=l2>no href</a><a id=l3 href>empty</a><A id=l4 HREF="y">caps</A>
<svg><title id=svgtitle>drawing</title></svg>
<x-note id=xn>custom</x-note>
</body>)");
  const SelectCase cases[] = {
      {"#content", "content"},
      {".content", "content"},  // whole class names only, case-sensitive
      {"[role='main']", "s1"},  // exact value only
      {"[role=\"main\"]", "s1"},
      {"[role]", "s1 s2 s3"},
      {"[role='main' i]", "s1 s3"},
      {"[ROLE='main']", "s1"},  // attribute names are not case-sensitive in HTML
      {"article", "a1 a2"},
      {"main", "m1"},
      {"body", "b"},
      {"p", "p1 p2 p3"},
      {"h1", "h1a"},
      {"article h2", "h2b h2c h2d"},  // nested articles: each h2 once, in document order
      {"main h2", "h2e"},
      {"a[href]", "l1 l3 l4"},
      {"a", "l1 l2 l3 l4"},
      {"title", "t1 svgtitle"},  // a title inside SVG is a title element too
      {"#nothing", ""},
      {".reader", ""},
      {"A", "l1 l2 l3 l4"},  // type selectors ignore case
      {"section[role]", "s1 s2 s3"},
      {"svg title", "svgtitle"},
      {"x-note", "xn"},  // a tag the parser does not know
      {"x-note#xn", "xn"},
  };
  for (const auto& c : cases) {
    auto selector = Selector::parse(c.selector);
    ASSERT_TRUE(selector.ok()) << c.selector;
    EXPECT_EQ(ids(document.select(*selector)), c.expected) << c.selector;
    EXPECT_EQ(ids(document.select(std::string_view(c.selector))), c.expected) << c.selector;
    // Element by element, as the scoring asks.
    EXPECT_EQ(ids(matching(all_elements(document), *selector)), c.expected) << c.selector;
    auto first = document.select_first(*selector);
    std::string expected_first = c.expected;
    expected_first = expected_first.substr(0, expected_first.find(' '));
    EXPECT_EQ(first ? ids({*first}) : std::string(), expected_first) << c.selector;
  }
}

TEST(Select, FromAnElementIncludesTheElementItselfThenDescendants) {
  const Document document = Document::parse(
      "<div id=outer><p id=me><a id=a1 href=1>x</a><p id=inner></p></p><a id=a2 href=2>y</a></div>"
      "<p id=after><a id=a3 href=3>z</a>");
  const Element outer = *document.select_first("#outer");
  // The stray </p> adds an empty p of its own.
  EXPECT_EQ(ids(outer.select("p")), "me inner -");
  EXPECT_EQ(ids(outer.select("a")), "a1 a2");
  EXPECT_EQ(ids(outer.select("div")), "outer");
  const Element me = *document.select_first("#me");
  EXPECT_EQ(ids(me.select("p")), "me");  // the parser closed it before the second p
  EXPECT_EQ(ids(me.select("a")), "a1");
  const Element link = *document.select_first("#a3");
  EXPECT_EQ(ids(link.select("a")), "a3");
  EXPECT_EQ(ids(link.select("a[href]")), "a3");
  EXPECT_EQ(ids(link.select("p")), "");
}

TEST(Select, DescendantCombinatorAcrossNestedMatchesYieldsEachElementOnce) {
  // Every h2 is below two or three article ancestors.
  const Document document = Document::parse(
      "<article><article><h2 id=1></h2><article><h2 id=2></h2></article></article><h2 id=3></h2></article>"
      "<h2 id=4></h2><article><h2 id=5></h2></article>");
  EXPECT_EQ(ids(document.select("article h2")), "1 2 3 5");
  const Element outer = document.select("article").front();
  EXPECT_EQ(ids(outer.select("article h2")), "1 2 3");
  // Combinators stay inside the subtree searched.
  const Element inner = document.select("article")[1];
  EXPECT_EQ(ids(inner.select("article h2")), "1 2");
  EXPECT_EQ(ids(document.select_first("#1")->select("article h2")), "");
}

TEST(Select, ParseRejectsWhatIsNotOneSelector) {
  for (const char* text : {"", "   ", "a[", "#", "..x", "a, b", "p >", "a]"}) {
    auto selector = Selector::parse(text);
    ASSERT_FALSE(selector.ok()) << '"' << text << '"';
    EXPECT_EQ(selector.error(), std::string("invalid selector: ") + text);
  }
  const Document document = Document::parse("<p>x</p>");
  EXPECT_TRUE(document.select("a[").empty());
  EXPECT_FALSE(document.select_first("a, p").has_value());
  EXPECT_TRUE(document.document_element().select("p >").empty());
}

TEST(Select, PreparedSelectorServesManyDocuments) {
  const auto selector = Selector::parse("div p");
  ASSERT_TRUE(selector.ok());
  EXPECT_EQ(selector->text(), "div p");
  for (int i = 0; i < 3; ++i) {
    std::string html = "<div>";
    for (int j = 0; j <= i; ++j) html += "<p id=p" + std::to_string(j) + ">";
    const Document document = Document::parse(html);
    EXPECT_EQ(document.select(*selector).size(), static_cast<size_t>(i + 1));
  }
}

}  // namespace
