/*
 * Builds a flat, document-order view of a page's visible content. is_invisible rejects an element
 * by its tag, its hidden or aria-hidden attribute, or an inline style that hides it. The
 * constructor walks from the root with an explicit stack and records three parallel lists: kept
 * elements as Nodes, non-empty text nodes as Texts, and an enter/text/leave Event stream. A Node's
 * end and end_event are written only when its leave event is pushed, so they are complete only
 * after construction returns.
 */
#include "web/smart/visible_tree.h"

#include <algorithm>
#include <array>
#include <string>

#include "text/ascii.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// An element with one of these tags is never entered, so nothing beneath it gets a Node, Text or
// Event.
constexpr std::array kNeverText{"script"sv, "style"sv,  "noscript"sv, "template"sv, "iframe"sv, "object"sv,
                                "embed"sv,  "svg"sv,    "math"sv,     "select"sv,   "option"sv, "textarea"sv,
                                "button"sv, "canvas"sv, "video"sv,    "audio"sv,    "head"sv,   "input"sv};

constexpr std::array kInline{"span"sv, "font"sv, "b"sv,     "strong"sv, "em"sv,   "i"sv,    "u"sv,
                             "small"sv, "big"sv, "sup"sv,   "sub"sv,    "label"sv, "code"sv, "mark"sv,
                             "s"sv,    "q"sv,    "cite"sv,  "abbr"sv,   "img"sv,  "ins"sv,  "del"sv,
                             "tt"sv,   "var"sv,  "kbd"sv,   "samp"sv,   "strike"sv, "nobr"sv, "wbr"sv};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The declarations of an inline style, lower-cased and without whitespace.
std::string compact_style(std::string_view style) {
  std::string out;
  out.reserve(std::min<std::size_t>(style.size(), 256));
  for (char c : style) {
    // Dropping whitespace lets "display : none" compare equal to "display:none".
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    out += text::ascii_lower(c);
    // Output is capped at 4096 bytes, so anything past that point of a long style is never
    // examined.
    if (out.size() >= 4096) break;
  }
  return out;
}

bool style_hides(std::string_view style) {
  const std::string compact = compact_style(style);
  for (std::string_view hiding : {"display:none"sv, "visibility:hidden"sv}) {
    // Searching again from at + 1 means an occurrence that fails the boundary test does not hide a
    // later one. In "xdisplay:none;display:none", the match at 1 follows 'x' and is rejected,
    // while the match at 14 follows ';' and hides the element.
    for (std::size_t at = compact.find(hiding); at != std::string::npos; at = compact.find(hiding, at + 1)) {
      // The whole property, not "xdisplay:none" or "display:none-ish".
      const bool starts = at == 0 || compact[at - 1] == ';' || compact[at - 1] == '"';
      const std::size_t after = at + hiding.size();
      // Accepting '!' lets "display:none!important" count as hiding.
      const bool ends = after == compact.size() || compact[after] == ';' || compact[after] == '!';
      if (starts && ends) return true;
    }
  }
  return false;
}

std::uint8_t heading_level(std::string_view name) {
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    // "h3" yields 3. Any other name, including "h7" or "header", yields 0.
    return static_cast<std::uint8_t>(name[1] - '0');
  }
  return 0;
}

}  // namespace

bool is_invisible(const html::Element& element) {
  if (listed(kNeverText, element.tag_name())) return true;
  if (element.has_attribute("hidden")) return true;
  // The value goes through compact_style, so " TRUE " also counts as "true".
  if (auto aria = element.attribute("aria-hidden"); aria && compact_style(*aria) == "true") return true;
  if (auto style = element.attribute("style"); style && style_hides(*style)) return true;
  return false;
}

VisibleTree::VisibleTree(const html::Document& document) {
  // The fallback root is always entered, even when is_invisible would reject it.
  html::Element root = document.select_first("body").value_or(document.document_element());

  // Iterative walk: pages may nest elements thousands deep.
  struct Frame {
    std::uint32_t position;
    std::vector<html::Node> children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  auto enter = [&](const html::Element& element) {
    const auto position = static_cast<std::uint32_t>(nodes_.size());
    const std::string_view name = element.tag_name();
    // end and end_event start at 0 and are set when the element is left.
    Node node{element, stack.empty() ? kNone : stack.back().position, 0, static_cast<std::uint32_t>(events_.size()), 0,
              kNone, Role::block, false, heading_level(name)};
    if (name == "a") {
      node.role = Role::link;
    } else if (name == "br") {
      node.role = Role::line_break;
    } else if (listed(kInline, name)) {
      node.role = Role::inline_run;
    }
    // Every inline, link or line-break node, and every p, is marked paragraph. Other blocks are
    // not.
    node.paragraph = node.role != Role::block || name == "p";
    if (node.role == Role::link) {
      // A link points at itself. Any other node inherits its parent's link, so a span inside an a
      // still maps to that a.
      node.link = position;
    } else if (node.parent != kNone) {
      node.link = nodes_[node.parent].link;
    }
    nodes_.push_back(node);
    events_.push_back(Event{Event::Kind::enter, position});
    stack.push_back(Frame{position, element.children()});
  };
  enter(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // Every child has been visited, so the element closes here.
    if (frame.next == frame.children.size()) {
      const std::uint32_t position = frame.position;
      stack.pop_back();
      events_.push_back(Event{Event::Kind::leave, position});
      // No more nodes can join this subtree, so nodes_.size() is one past its last descendant.
      nodes_[position].end = static_cast<std::uint32_t>(nodes_.size());
      // This is read after the leave event is pushed, so that event sits at end_event - 1.
      nodes_[position].end_event = static_cast<std::uint32_t>(events_.size());
      continue;
    }
    const html::Node child = frame.children[frame.next++];
    if (child.kind() == html::NodeKind::text) {
      // Empty text nodes produce neither an Event nor a Text.
      if (!child.text().empty()) {
        events_.push_back(Event{Event::Kind::text, static_cast<std::uint32_t>(texts_.size())});
        texts_.push_back(Text{child.text(), frame.position});
      }
    } else if (child.kind() == html::NodeKind::element) {
      const html::Element element = *child.element();
      // enter pushes onto stack and may reallocate it, so frame must not be used after this line.
      // The loop re-reads stack.back() on each pass.
      if (!is_invisible(element)) enter(element);  // invalidates `frame`
    }
  }
}

}  // namespace sornel::web::smart
