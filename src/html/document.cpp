#include "html/document.h"

#include <new>
#include <string>
#include <utility>

#include "html/access.h"
#include "html/tree_pool.h"
#include "text/utf8.h"

namespace sornel::html {
namespace {

bool holds_raw_text(const myhtml_tree_node_t* node, bool scripting) {
  if (node->ns != MyHTML_NAMESPACE_HTML) return false;
  switch (node->tag_id) {
    case MyHTML_TAG_STYLE:
    case MyHTML_TAG_XMP:
    case MyHTML_TAG_IFRAME:
    case MyHTML_TAG_NOEMBED:
    case MyHTML_TAG_NOFRAMES:
      return true;
    case MyHTML_TAG_NOSCRIPT:
      return scripting;
    default:
      return false;
  }
}

bool starts_with_end_tag(std::string_view rest, std::string_view name) {
  if (rest.size() < name.size() + 2 || rest[0] != '<' || rest[1] != '/') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = rest[i + 2];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != name[i]) return false;
  }
  return true;
}

// The input stream's preprocessing, which raw text still goes through:
// newlines normalised, NUL replaced.
std::string preprocess(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (raw[i] == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += raw[i];
    }
  }
  return out;
}

// NOTE: the parser decodes character references in raw text (style, xmp,
// iframe, noembed, noframes, noscript with scripting on) once an end tag of
// another element has appeared in it: "</p>&amp;" became "</p>&". Raw text is
// never decoded, so such a text is taken again from the source, where the
// token's position says it stands.
void restore_raw_text(myhtml_tree_t* tree, std::string_view source, bool scripting) {
  if (source.find('&') == std::string_view::npos) return;
  myhtml_tree_node_t* root = tree->document;
  myhtml_tree_node_t* node = root->child;
  while (node != nullptr) {
    myhtml_tree_node_t* text = node->child;
    if (holds_raw_text(node, scripting) && text != nullptr && text->next == nullptr &&
        text->tag_id == MyHTML_TAG__TEXT && node->token != nullptr && text->token != nullptr) {
      const size_t begin = text->token->raw_begin;
      const size_t length = text->token->raw_length;
      // Only a text that spans all the element's content, from the end of its
      // start tag to its end tag (or the end of the input), is replaced.
      const bool whole = begin == node->token->element_begin + node->token->element_length &&
                         begin <= source.size() && length <= source.size() - begin;
      if (whole) {
        std::string_view raw = source.substr(begin, length);
        std::string_view rest = source.substr(begin + length);
        size_t name_length = 0;
        const char* name = myhtml_tag_name_by_id(tree, node->tag_id, &name_length);
        if (raw.find('&') != std::string_view::npos && name != nullptr &&
            (rest.empty() || starts_with_end_tag(rest, std::string_view(name, name_length)))) {
          const std::string fixed = preprocess(raw);
          const mycore_string_t& current = text->token->str;
          if (std::string_view(current.data == nullptr ? "" : current.data, current.length) != fixed) {
            myhtml_node_text_set(text, fixed.data(), fixed.size(), MyENCODING_UTF_8);
          }
        }
      }
    }
    if (node->child != nullptr) {
      node = node->child;
      continue;
    }
    while (node != root && node->next == nullptr) node = node->parent;
    node = node == root ? nullptr : node->next;
  }
}

struct DepthGuard {
  size_t max_open_elements;
  size_t max_elements;
  size_t elements = 0;
  myhtml_tree_node_t* cut = nullptr;
  bool too_many = false;
};

// Once too many elements are open, or too many were made, the rest of the
// input is switched to plain text, which the tree builder takes in linear
// time; remove_from() then drops that element and what the plain text produced.
void stop_when_too_deep(myhtml_tree_t* tree, myhtml_tree_node_t* node, void* context) {
  auto* guard = static_cast<DepthGuard*>(context);
  if (guard->cut != nullptr) return;
  const bool element = is_element(node);
  if (element && ++guard->elements > guard->max_elements) {
    guard->too_many = true;
  } else {
    // The callback comes before an inserted element is pushed as open.
    const size_t open = tree->open_elements->length + (element ? 1 : 0);
    if (open <= guard->max_open_elements) return;
  }
  guard->cut = node;
  tree->state = MyHTML_TOKENIZER_STATE_PLAINTEXT;
  tree->state_of_builder = MyHTML_TOKENIZER_STATE_PLAINTEXT;
}

// Removes `node` and every node that follows it in tree order.
void remove_from(myhtml_tree_node_t* node) {
  for (myhtml_tree_node_t* ancestor = node; ancestor != nullptr; ancestor = ancestor->parent) {
    while (ancestor->next != nullptr) myhtml_node_delete_recursive(ancestor->next);
  }
  myhtml_node_delete_recursive(node);
}

myhtml_tree_node_t* find_child(myhtml_tree_node_t* parent, myhtml_tag_id_t tag) {
  for (myhtml_tree_node_t* child = parent->child; child != nullptr; child = child->next) {
    if (child->tag_id == tag && child->ns == MyHTML_NAMESPACE_HTML) return child;
  }
  return nullptr;
}

myhtml_tree_node_t* create_element(myhtml_tree_t* tree, myhtml_tag_id_t tag) {
  myhtml_tree_node_t* node = myhtml_node_create(tree, tag, MyHTML_NAMESPACE_HTML);
  if (node == nullptr) throw std::bad_alloc();
  return node;
}

// NOTE: when the text ends inside an end tag's "/" ("</a/") before any body
// content, the parser skips the end-of-file steps that create the missing html,
// head and body elements, and a depth cut inside head removes the body. Every
// document has them, so they are added where those steps would have put them.
void complete_document(myhtml_tree_t* tree) {
  myhtml_tree_node_t* html = find_child(tree->document, MyHTML_TAG_HTML);
  if (html == nullptr) {
    html = create_element(tree, MyHTML_TAG_HTML);
    myhtml_node_append_child(tree->document, html);
  }
  myhtml_tree_node_t* head = find_child(html, MyHTML_TAG_HEAD);
  myhtml_tree_node_t* body = find_child(html, MyHTML_TAG_BODY);
  myhtml_tree_node_t* frameset = find_child(html, MyHTML_TAG_FRAMESET);
  if (head == nullptr) {
    head = create_element(tree, MyHTML_TAG_HEAD);
    myhtml_tree_node_t* after = body != nullptr ? body : frameset;
    if (after != nullptr) {
      myhtml_node_insert_before(after, head);
    } else {
      myhtml_node_append_child(html, head);
    }
  }
  if (body == nullptr && frameset == nullptr) {
    body = create_element(tree, MyHTML_TAG_BODY);
    myhtml_node_append_child(html, body);
  }
  tree->node_html = html;
  tree->node_head = head;
  tree->node_body = body;
}

}  // namespace

Document Document::parse(std::string_view utf8, Scripting scripting, size_t max_elements) {
  return Access::parse(utf8, scripting, max_open_elements, max_elements);
}

Document Access::parse(std::string_view utf8, Scripting scripting, size_t max_open_elements,
                       size_t max_elements) {
  // NOTE: the parser's own replacement of malformed UTF-8 overlaps its copies
  // (memcpy of overlapping ranges when it merges text), so malformed text is
  // decoded first, with the same one U+FFFD per maximal invalid subpart.
  std::string repaired;
  if (!text::is_valid_utf8(utf8)) {
    repaired = text::decode_utf8(utf8);
    utf8 = repaired;
  }
  const ParserTree pair = take_tree();
  myhtml_tree_t* tree = pair.tree;
  Document document(pair.parser, tree);
  document.input_size_ = utf8.size();
  // There is no public setter for the scripting flag, and a tree used before may hold it.
  tree->flags = static_cast<myhtml_tree_flags>(scripting == Scripting::enabled
                                                   ? tree->flags | MyHTML_TREE_FLAGS_SCRIPT
                                                   : tree->flags & ~MyHTML_TREE_FLAGS_SCRIPT);
  DepthGuard guard{max_open_elements, max_elements};
  myhtml_callback_tree_node_insert_set(tree, stop_when_too_deep, &guard);
  // Naming the encoding turns detection off: the text is ours, already decoded,
  // and the page's own charset declarations must not count.
  myhtml_encoding_set(tree, MyENCODING_UTF_8);
  // The status only reports allocation failures. (Feeding the text in pieces
  // would allow stopping between them, but the parser mishandles character
  // references, raw-text end tags and bogus comments across piece boundaries.)
  const mystatus_t status = myhtml_parse(tree, MyENCODING_UTF_8, utf8.data(), utf8.size());
  myhtml_callback_tree_node_insert_set(tree, nullptr, nullptr);
  if (status != MyHTML_STATUS_OK) throw std::bad_alloc();
  if (guard.cut != nullptr) {
    remove_from(guard.cut);
    (guard.too_many ? document.element_limit_reached_ : document.depth_limit_reached_) = true;
  }
  complete_document(tree);
  restore_raw_text(tree, utf8, scripting == Scripting::enabled);
  return document;
}

Document::Document(Document&& other) noexcept
    : parser_(std::exchange(other.parser_, nullptr)),
      tree_(std::exchange(other.tree_, nullptr)),
      input_size_(other.input_size_),
      depth_limit_reached_(other.depth_limit_reached_),
      element_limit_reached_(other.element_limit_reached_) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    release();
    parser_ = std::exchange(other.parser_, nullptr);
    tree_ = std::exchange(other.tree_, nullptr);
    input_size_ = other.input_size_;
    depth_limit_reached_ = other.depth_limit_reached_;
    element_limit_reached_ = other.element_limit_reached_;
  }
  return *this;
}

Document::~Document() { release(); }

void Document::release() {
  return_tree({parser_, tree_}, input_size_);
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

// The document's selection is its html element's: the same scope, the same walk.
std::vector<Element> Document::select(const Selector& selector) const {
  return document_element().select(selector);
}

std::optional<Element> Document::select_first(const Selector& selector) const {
  return document_element().select_first(selector);
}

std::vector<Element> Document::select(std::string_view selector) const {
  return document_element().select(selector);
}

std::optional<Element> Document::select_first(std::string_view selector) const {
  return document_element().select_first(selector);
}

}  // namespace sornel::html
