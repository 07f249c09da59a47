#include "html/document.h"

#include <new>
#include <utility>

#include "html/access.h"

namespace sornel::html {

Document Document::parse(std::string_view utf8, Scripting scripting) {
  myhtml_t* parser = myhtml_create();
  if (parser == nullptr) throw std::bad_alloc();
  // The threaded modes are slower for pages of our size, and a document must
  // not start threads of its own inside a worker task.
  if (myhtml_init(parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) {
    myhtml_destroy(parser);
    throw std::bad_alloc();
  }
  myhtml_tree_t* tree = myhtml_tree_create();
  if (tree == nullptr || myhtml_tree_init(tree, parser) != MyHTML_STATUS_OK) {
    if (tree != nullptr) myhtml_tree_destroy(tree);
    myhtml_destroy(parser);
    throw std::bad_alloc();
  }
  Document document(parser, tree);
  // There is no public setter for the scripting flag; tree_init cleared the flags.
  if (scripting == Scripting::enabled) {
    tree->flags = static_cast<myhtml_tree_flags>(tree->flags | MyHTML_TREE_FLAGS_SCRIPT);
  }
  // Naming the encoding turns detection off: the text is ours, already decoded,
  // and the page's own charset declarations must not count.
  myhtml_encoding_set(tree, MyENCODING_UTF_8);
  // The parse status only reports allocation failures.
  if (myhtml_parse(tree, MyENCODING_UTF_8, utf8.data(), utf8.size()) != MyHTML_STATUS_OK) {
    throw std::bad_alloc();
  }
  return document;
}

Document::Document(Document&& other) noexcept
    : parser_(std::exchange(other.parser_, nullptr)), tree_(std::exchange(other.tree_, nullptr)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    release();
    parser_ = std::exchange(other.parser_, nullptr);
    tree_ = std::exchange(other.tree_, nullptr);
  }
  return *this;
}

Document::~Document() { release(); }

void Document::release() {
  if (tree_ != nullptr) myhtml_tree_destroy(tree_);
  if (parser_ != nullptr) myhtml_destroy(parser_);
  tree_ = nullptr;
  parser_ = nullptr;
}

Element Document::document_element() const { return Element(tree_->node_html); }

std::vector<Node> Document::children() const {
  std::vector<Node> out;
  for (myhtml_tree_node_t* child = tree_->document->child; child != nullptr; child = child->next) {
    out.push_back(Access::child(child));
  }
  return out;
}

std::vector<Element> Document::select(const Selector& selector) const {
  std::vector<Element> out;
  match_selector(tree_->node_html, selector, false, out);
  return out;
}

std::optional<Element> Document::select_first(const Selector& selector) const {
  std::vector<Element> out;
  match_selector(tree_->node_html, selector, true, out);
  if (out.empty()) return std::nullopt;
  return out.front();
}

std::vector<Element> Document::select(std::string_view selector) const {
  const Selector* prepared = cached_selector(selector);
  if (prepared == nullptr) return {};
  return select(*prepared);
}

std::optional<Element> Document::select_first(std::string_view selector) const {
  const Selector* prepared = cached_selector(selector);
  if (prepared == nullptr) return std::nullopt;
  return select_first(*prepared);
}

}  // namespace sornel::html
