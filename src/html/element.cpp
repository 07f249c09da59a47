/*
 * Implements the public Node and Element handles, each a bare parser node pointer, by reading the
 * node's token for attributes and text and the tree's tag table for names. descendant_texts and
 * walk traverse in pre-order with a loop that climbs back through parent links, so nesting depth
 * never grows the call stack. Selection is handed to match_selector and element_matches. String
 * selectors go through cached_selector first, and an invalid one matches nothing.
 */
#include <cstring>

#include "html/access.h"
#include "html/document.h"
#include "html/foreign_names.h"

namespace sornel::html {
namespace {

// A node without a token has no attributes. Names are compared byte for byte, and the first listed
// attribute with the name wins.
myhtml_token_attr_t* find_attribute(const myhtml_tree_node_t* node, std::string_view name) {
  if (node->token == nullptr) return nullptr;
  for (myhtml_token_attr_t* attr = node->token->attr_first; attr != nullptr; attr = attr->next) {
    if (view(attr->key) == name) return attr;
  }
  return nullptr;
}

bool is_ascii_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

// Counts the elements the depth guard in document.cpp limits. Undefined tag ids are excluded here,
// unlike in Access::child and walk.
bool is_element(const myhtml_tree_node_t* node) {
  return node->tag_id != MyHTML_TAG__TEXT && node->tag_id != MyHTML_TAG__COMMENT &&
         node->tag_id != MyHTML_TAG__DOCTYPE && node->tag_id != MyHTML_TAG__UNDEF;
}

// Any tag id other than text, comment and document type, an undefined one included, is reported as
// an element.
Node Access::child(myhtml_tree_node_t* node) {
  NodeKind kind = NodeKind::element;
  switch (node->tag_id) {
    case MyHTML_TAG__TEXT:
      kind = NodeKind::text;
      break;
    case MyHTML_TAG__COMMENT:
      kind = NodeKind::comment;
      break;
    case MyHTML_TAG__DOCTYPE:
      kind = NodeKind::document_type;
      break;
    default:
      break;
  }
  return Node(node, kind);
}

std::string_view Node::text() const {
  switch (kind_) {
    case NodeKind::text:
    case NodeKind::comment:
      return node_->token == nullptr ? std::string_view() : view(node_->token->str);
    case NodeKind::document_type: {
      // The name comes from the tree's single doctype record, not from this node's token.
      const char* name = node_->tree->doctype.attr_name;
      return name == nullptr ? std::string_view() : std::string_view(name);
    }
    case NodeKind::element:
      break;
  }
  return {};
}

std::optional<Element> Node::element() const {
  if (kind_ != NodeKind::element) return std::nullopt;
  return Element(node_);
}

std::string_view Element::tag_name() const {
  size_t length = 0;
  const char* name = myhtml_tag_name_by_id(node_->tree, node_->tag_id, &length);
  if (name == nullptr) return {};
  std::string_view stored(name, length);
  // SVG names go through adjust_svg_tag_name and every other namespace through html_tag_name.
  if (node_->ns == MyHTML_NAMESPACE_SVG) return adjust_svg_tag_name(stored);
  return html_tag_name(stored);
}

std::optional<std::string_view> Element::attribute(std::string_view name) const {
  const myhtml_token_attr_t* attr = find_attribute(node_, name);
  if (attr == nullptr) return std::nullopt;
  return view(attr->value);
}

bool Element::has_attribute(std::string_view name) const { return find_attribute(node_, name) != nullptr; }

std::string_view Element::id() const { return attribute("id").value_or(std::string_view()); }

bool Element::has_class(std::string_view name) const {
  // Needed because trailing whitespace ends the loop with an empty token: for "a " the last pass
  // compares "" and would match an empty name.
  if (name.empty()) return false;
  std::string_view classes = attribute("class").value_or(std::string_view());
  size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && is_ascii_whitespace(classes[i])) ++i;
    size_t start = i;
    while (i < classes.size() && !is_ascii_whitespace(classes[i])) ++i;
    // For "a  b" and name "b": the token "a" fails, both spaces are skipped, and the token "b"
    // matches.
    if (classes.substr(start, i - start) == name) return true;
  }
  return false;
}

std::vector<Node> Element::children() const {
  std::vector<Node> out;
  for (myhtml_tree_node_t* child = node_->child; child != nullptr; child = child->next) {
    out.push_back(Access::child(child));
  }
  return out;
}

std::vector<std::string_view> Element::descendant_texts() const {
  std::vector<std::string_view> out;
  descendant_texts(out);
  return out;
}

void Element::descendant_texts(std::vector<std::string_view>& out) const {
  // Pre-order walk without recursion: nesting can be tens of thousands deep.
  myhtml_tree_node_t* node = node_->child;
  while (node != nullptr) {
    if (node->tag_id == MyHTML_TAG__TEXT && node->token != nullptr) out.push_back(view(node->token->str));
    if (node->child != nullptr) {
      node = node->child;
      continue;
    }
    while (node != node_ && node->next == nullptr) node = node->parent;
    node = node == node_ ? nullptr : node->next;
  }
}

// Each element gets leave either right after enter when it has no children, or while climbing out
// of its last child. node_'s own leave comes last, outside the loop.
void Element::walk(TreeWalker& walker) const {
  walker.enter(*this);
  myhtml_tree_node_t* node = node_->child;
  while (node != nullptr) {
    // The kinds children() gives: anything but text, comment and document type is an element.
    const bool element = node->tag_id != MyHTML_TAG__TEXT && node->tag_id != MyHTML_TAG__COMMENT &&
                         node->tag_id != MyHTML_TAG__DOCTYPE;
    if (element) {
      walker.enter(Element(node));
    } else if (node->tag_id == MyHTML_TAG__TEXT && node->token != nullptr) {
      walker.text(view(node->token->str));
    }
    if (element && node->child != nullptr) {
      node = node->child;
      continue;
    }
    if (element) walker.leave(Element(node));
    while (node != node_ && node->next == nullptr) {
      node = node->parent;
      // node_ is skipped here so that its leave is not sent twice.
      if (node != node_) walker.leave(Element(node));
    }
    node = node == node_ ? nullptr : node->next;
  }
  walker.leave(*this);
}

bool Element::matches(const Selector& selector) const { return element_matches(node_, selector); }

std::vector<Element> Element::select(const Selector& selector) const {
  std::vector<Element> out;
  match_selector(node_, selector, false, out);
  return out;
}

std::optional<Element> Element::select_first(const Selector& selector) const {
  std::vector<Element> out;
  // With first_only, match_selector stops after the first match in document order, so out holds at
  // most one element.
  match_selector(node_, selector, true, out);
  if (out.empty()) return std::nullopt;
  return out.front();
}

std::vector<Element> Element::select(std::string_view selector) const {
  const Selector* prepared = cached_selector(selector);
  if (prepared == nullptr) return {};
  return select(*prepared);
}

std::optional<Element> Element::select_first(std::string_view selector) const {
  const Selector* prepared = cached_selector(selector);
  if (prepared == nullptr) return std::nullopt;
  return select_first(*prepared);
}

}  // namespace sornel::html
