#pragma once
// Inside the html module only: the parser's handles behind the public types.
#include <myhtml/myhtml.h>

#include "html/document.h"

namespace sornel::html {

struct Access {
  static myhtml_tree_node_t* node(const Element& element) { return element.node_; }
  static myhtml_tree_node_t* node(const Node& node) { return node.node_; }
  static myhtml_tree_t* tree(const Document& document) { return document.tree_; }
  static Element element(myhtml_tree_node_t* node) { return Element(node); }
  static Node child(myhtml_tree_node_t* node);
  // Document::parse with other limits.
  static Document parse(std::string_view utf8, Scripting scripting, size_t max_open_elements,
                        size_t max_elements = std::numeric_limits<size_t>::max());
};

bool is_element(const myhtml_tree_node_t* node);

// A parser string as a view; empty when the parser holds none.
inline std::string_view view(const mycore_string_t& string) {
  if (string.data == nullptr) return {};
  return {string.data, string.length};
}

// Appends the matches of `selector` in the subtree of `scope` (scope included),
// in document order; with `first_only`, at most one.
void match_selector(myhtml_tree_node_t* scope, const Selector& selector, bool first_only,
                    std::vector<Element>& out);

bool element_matches(myhtml_tree_node_t* node, const Selector& selector);

// The prepared form of a selector fixed in code, or nullptr when it is invalid.
const Selector* cached_selector(std::string_view text);

}  // namespace sornel::html
