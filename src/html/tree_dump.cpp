/*
 * Renders a document's nodes as text in the header's test format, walking each top-level child's
 * subtree without recursion. dump_node writes one line for each text, comment, doctype or element
 * node. Under each element it writes the attributes, sorted by printed name, and for an HTML
 * template a "content" line. attribute_name turns namespaced attributes into "prefix local" form,
 * and dump_doctype prints the name and the public and system identifiers. The depth counter is
 * raised when the walk descends and lowered when it climbs, and both steps must use the same
 * amount for a template.
 */
#include "html/tree_dump.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "html/access.h"

namespace sornel::html {
namespace {

// Depth 2 gives "| " followed by four blanks.
void start_line(std::string& out, size_t depth) {
  out += "| ";
  out.append(depth * 2, ' ');
}

std::string attribute_name(const myhtml_token_attr_t* attr) {
  std::string_view key = view(attr->key);
  std::string_view prefix;
  // Only the xlink, xml and xmlns namespaces get a prefix; any other attribute prints its key
  // exactly as stored.
  switch (attr->ns) {
    case MyHTML_NAMESPACE_XLINK:
      prefix = "xlink";
      break;
    case MyHTML_NAMESPACE_XML:
      prefix = "xml";
      break;
    case MyHTML_NAMESPACE_XMLNS:
      prefix = "xmlns";
      break;
    default:
      return std::string(key);
  }
  // Namespaced attributes print as "prefix local"; the bare xmlns attribute as itself.
  size_t colon = key.find(':');
  // The local part is whatever follows the first colon, so "xlink:href" prints as "xlink href". A
  // key without a colon is used whole, so a bare "xmlns", whose local part equals its prefix,
  // stays "xmlns".
  std::string_view local = colon == std::string_view::npos ? key : key.substr(colon + 1);
  if (local == prefix) return std::string(local);
  return std::string(prefix) + " " + std::string(local);
}

void dump_doctype(std::string& out, const myhtml_tree_t* tree) {
  const myhtml_tree_doctype_t& doctype = tree->doctype;
  out += "<!DOCTYPE ";
  if (doctype.attr_name != nullptr) out += doctype.attr_name;
  // The quoted pair appears when either identifier exists, with an empty string for the missing
  // one: a public identifier alone gives <!DOCTYPE html "id" "">.
  if (doctype.attr_public != nullptr || doctype.attr_system != nullptr) {
    out += " \"";
    if (doctype.attr_public != nullptr) out += doctype.attr_public;
    out += "\" \"";
    if (doctype.attr_system != nullptr) out += doctype.attr_system;
    out += "\"";
  }
  out += ">";
}

// Template contents are the template's own children in this tree; they print
// under a "content" line.
bool is_template(const myhtml_tree_node_t* node) {
  return node->tag_id == MyHTML_TAG_TEMPLATE && node->ns == MyHTML_NAMESPACE_HTML;
}

void dump_node(std::string& out, myhtml_tree_node_t* root, size_t root_depth) {
  // Iterative: a page may nest elements tens of thousands deep.
  myhtml_tree_node_t* node = root;
  size_t depth = root_depth;
  while (node != nullptr) {
    start_line(out, depth);
    Node as_node = Access::child(node);
    switch (as_node.kind()) {
      case NodeKind::text:
        out += '"';
        out += as_node.text();
        out += "\"\n";
        break;
      case NodeKind::comment:
        out += "<!-- ";
        out += as_node.text();
        out += " -->\n";
        break;
      case NodeKind::document_type:
        dump_doctype(out, node->tree);
        out += '\n';
        break;
      case NodeKind::element: {
        out += '<';
        // The namespace word comes before the tag name, as in "<svg foreignObject>".
        if (node->ns == MyHTML_NAMESPACE_SVG) out += "svg ";
        if (node->ns == MyHTML_NAMESPACE_MATHML) out += "math ";
        out += Access::element(node).tag_name();
        out += ">\n";
        std::vector<std::pair<std::string, std::string_view>> attributes;
        if (node->token != nullptr) {
          for (myhtml_token_attr_t* attr = node->token->attr_first; attr != nullptr; attr = attr->next) {
            attributes.emplace_back(attribute_name(attr), view(attr->value));
          }
        }
        // Sorting the pairs orders by printed name, then by value for equal names, so the output
        // does not depend on the order of attributes in the source.
        std::sort(attributes.begin(), attributes.end());
        for (const auto& [name, value] : attributes) {
          start_line(out, depth + 1);
          out += name;
          out += "=\"";
          out += value;
          out += "\"\n";
        }
        if (is_template(node)) {
          start_line(out, depth + 1);
          out += "content\n";
        }
        break;
      }
    }
    if (node->child != nullptr) {
      // A template's children sit one level below its "content" line, so two levels below the
      // template itself.
      depth += is_template(node) ? 2 : 1;
      node = node->child;
      continue;
    }
    // Climbs until a node has a next sibling or the walk is back at root. Each parent reached
    // takes off what was added when the walk entered it, and root's own siblings are never
    // visited.
    while (node != root && node->next == nullptr) {
      node = node->parent;
      depth -= is_template(node) ? 2 : 1;
    }
    node = node == root ? nullptr : node->next;
  }
}

}  // namespace

std::string dump_tree(const Document& document) {
  std::string out;
  // Each top-level child starts at depth 0.
  for (const Node& child : document.children()) dump_node(out, Access::node(child), 0);
  return out;
}

}  // namespace sornel::html
