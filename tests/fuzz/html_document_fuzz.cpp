// The HTML parser and the selectors on arbitrary bytes: no crash, no undefined
// behaviour, no leak; every search yields elements in document order without
// repeats, a search from an element includes the element when it matches, and
// text collection and the tree dump walk the whole tree. The first byte picks
// scripting and a depth limit, so the cut of over-deep documents is exercised.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/access.h"
#include "html/document.h"
#include "html/tree_dump.h"

namespace {

using sornel::html::Document;
using sornel::html::Element;
using sornel::html::Selector;

// Everything the extraction code asks of a page.
const char* const kSelectors[] = {
    "article",
    "main",
    "[role='main']",
    "#content",
    ".content",
    "#chapter-content",
    ".chapter-content",
    "#read-content",
    ".read-content",
    ".article-content",
    ".text-content",
    ".novel-content",
    "#reader",
    ".reader",
    "body",
    "h1",
    "article h2",
    "main h2",
    "title",
    "p",
    "a",
    "a[href]",
    "*",
};

const std::vector<Selector>& selectors() {
  static const std::vector<Selector> prepared = [] {
    std::vector<Selector> out;
    for (const char* text : kSelectors) {
      auto selector = Selector::parse(text);
      if (!selector) std::abort();
      out.push_back(std::move(selector).value());
    }
    return out;
  }();
  return prepared;
}

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto scripting =
      (data[0] & 1) != 0 ? sornel::html::Scripting::enabled : sornel::html::Scripting::disabled;
  const std::size_t limit = (data[0] & 2) != 0 ? 4 + data[0] / 4 : Document::max_open_elements;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Document document = sornel::html::Access::parse(text, scripting, limit);

  // Document order of every element, from a walk of the whole tree.
  const std::vector<Element> all = document.select(selectors().back());
  std::unordered_map<const void*, std::size_t> order;
  for (std::size_t i = 0; i < all.size(); ++i) {
    order[sornel::html::Access::node(all[i])] = i;
  }
  if (order.size() != all.size()) fail("repeated element in *");

  std::size_t text_bytes = 0;
  for (const Selector& selector : selectors()) {
    const std::vector<Element> found = document.select(selector);
    const std::optional<Element> first = document.select_first(selector);
    if (found.empty() != !first.has_value() || (first && !(found.front() == *first)))
      fail("select_first differs");
    std::size_t previous = 0;
    for (std::size_t i = 0; i < found.size() && i < 12; ++i) {
      const auto at = order.find(sornel::html::Access::node(found[i]));
      if (at == order.end()) fail("match outside the tree");
      if (i > 0 && at->second <= previous) fail("matches out of document order");
      previous = at->second;
      for (std::string_view piece : found[i].descendant_texts()) text_bytes += piece.size();
      // A search from a match finds that match first.
      const std::optional<Element> self = found[i].select_first(selector);
      if (!self || !(*self == found[i])) {
        // Combinators are matched within the subtree, so only simple selectors must find themselves.
        if (selector.text().find(' ') == std::string::npos) fail("search from an element misses the element");
      }
      for (const auto& child : found[i].children()) text_bytes += child.text().size();
      text_bytes += found[i].tag_name().size() + found[i].id().size();
      if (const auto href = found[i].attribute("href")) text_bytes += href->size();
      text_bytes += found[i].has_class("content") ? 1 : 0;
    }
  }
  // Whatever the text, the document has its html, head and body (or frameset).
  if (document.document_element().tag_name() != "html") fail("no html element");
  bool head = false;
  bool body = false;
  for (const auto& child : document.document_element().children()) {
    if (const auto element = child.element()) {
      head = head || element->tag_name() == "head";
      body = body || element->tag_name() == "body" || element->tag_name() == "frameset";
    }
  }
  if (!head || !body) fail("no head or no body");
  const std::string tree = sornel::html::dump_tree(document);
  if (tree.empty()) fail("empty tree dump");
  return static_cast<int>(text_bytes & 0);
}
