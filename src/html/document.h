#pragma once
// An HTML document parsed by the HTML Standard's tree construction, and the
// read-only view of its tree that the extraction code works with. Nothing of
// the parser library shows through here, so it can be replaced without
// touching the callers.
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "html/selector.h"

struct myhtml;
struct myhtml_tree;
struct myhtml_tree_node;

namespace sornel::html {

class Element;
class TreeWalker;

enum class NodeKind { element, text, comment, document_type };

// A child of an element or of the document. Valid while its Document lives.
class Node {
 public:
  NodeKind kind() const { return kind_; }
  // The data of a text or comment node; the name of a document type; "" for an element.
  std::string_view text() const;
  // The element itself when kind() is element.
  std::optional<Element> element() const;

  bool operator==(const Node& other) const { return node_ == other.node_; }

 private:
  friend class Element;
  friend class Document;
  friend struct Access;
  Node(::myhtml_tree_node* node, NodeKind kind) : node_(node), kind_(kind) {}
  ::myhtml_tree_node* node_;
  NodeKind kind_;
};

// A cheap handle on one element. Valid while its Document lives.
class Element {
 public:
  // Local name; lower case for HTML elements ("div", "h2").
  std::string_view tag_name() const;
  // The attribute's value ("" for an attribute written without one), or nothing when absent.
  std::optional<std::string_view> attribute(std::string_view name) const;
  bool has_attribute(std::string_view name) const;
  // The id attribute's value, "" when absent.
  std::string_view id() const;
  // Whether the class attribute lists `name` (split at ASCII whitespace, compared exactly).
  bool has_class(std::string_view name) const;

  // Element, text and comment children in tree order.
  std::vector<Node> children() const;
  // The data of every text node in this element's subtree, in document order.
  // Text inside script, style, noscript and template counts; comments do not.
  std::vector<std::string_view> descendant_texts() const;
  // The same, appended to `out` (which a caller may keep for the next element).
  void descendant_texts(std::vector<std::string_view>& out) const;
  // This element and its subtree in document order, without recursion or
  // allocation: enter and leave for every element, text for every text node
  // (the texts descendant_texts() gives); comments are skipped.
  void walk(TreeWalker& walker) const;

  // Whether select() from the document would include this element. Cheap for
  // one compound selector ("p", "div.content", "[role='main']"); with
  // combinators it runs the whole document's selection.
  bool matches(const Selector& selector) const;

  // This element itself (when it matches) and then its matching descendants, in
  // document order. Every element a combinator names must lie in this subtree
  // too: from inside an article, "article h2" finds nothing.
  std::vector<Element> select(const Selector& selector) const;
  std::optional<Element> select_first(const Selector& selector) const;
  // Convenience for selectors fixed in code: an invalid selector matches nothing.
  std::vector<Element> select(std::string_view selector) const;
  std::optional<Element> select_first(std::string_view selector) const;

  bool operator==(const Element& other) const { return node_ == other.node_; }

 private:
  friend class Node;
  friend class Document;
  friend struct Access;
  explicit Element(::myhtml_tree_node* node) : node_(node) {}
  ::myhtml_tree_node* node_;
};

// Receives a subtree from Element::walk.
class TreeWalker {
 public:
  virtual ~TreeWalker() = default;
  virtual void enter(const Element& element) = 0;  // before its children
  virtual void leave(const Element& element) = 0;  // after them
  virtual void text(std::string_view data) = 0;
};

enum class Scripting { enabled, disabled };

// Owns the parsed tree. Move-only; every Element and Node taken from it dies with it.
class Document {
 public:
  // Parses `utf8` as a whole document (never as a fragment), with error recovery.
  // Never fails: any text yields a tree with html, head and body elements.
  // Character-set declarations inside the text are ignored: the text is UTF-8
  // (malformed sequences read as U+FFFD, as the UTF-8 decoder reads them).
  // Scripting is enabled for real pages (noscript content is then one text node).
  // With `max_elements`, parsing also stops once more elements than that
  // were inserted: a caller that cannot afford a huge tree (a few hundred
  // bytes per element) bounds it, and the document is cut like a deep one.
  static Document parse(std::string_view utf8, Scripting scripting = Scripting::enabled,
                        size_t max_elements = std::numeric_limits<size_t>::max());

  // Tree construction costs grow with the square of the nesting depth (50,000
  // nested divs take seconds), so parsing stops once more elements than this
  // are open at once; the document then holds what came before the element
  // that went too deep, and says so.
  // Real pages stay far below it.
  static constexpr size_t max_open_elements = 10000;
  bool depth_limit_reached() const { return depth_limit_reached_; }
  bool element_limit_reached() const { return element_limit_reached_; }

  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  // The html element.
  Element document_element() const;
  // The document's own children: document type, comments and the html element.
  std::vector<Node> children() const;

  // Every matching element of the document, in document order.
  std::vector<Element> select(const Selector& selector) const;
  std::optional<Element> select_first(const Selector& selector) const;
  // Convenience for selectors fixed in code: an invalid selector matches nothing.
  std::vector<Element> select(std::string_view selector) const;
  std::optional<Element> select_first(std::string_view selector) const;

 private:
  friend struct Access;
  Document(::myhtml* parser, ::myhtml_tree* tree) : parser_(parser), tree_(tree) {}
  void release();
  ::myhtml* parser_ = nullptr;
  ::myhtml_tree* tree_ = nullptr;
  size_t input_size_ = 0;
  bool depth_limit_reached_ = false;
  bool element_limit_reached_ = false;
};

}  // namespace sornel::html
