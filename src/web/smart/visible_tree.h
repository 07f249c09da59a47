#pragma once
// A parsed page as a reader sees it: elements in document order, without the
// subtrees a browser never shows as text (script, style, noscript, template,
// form controls, embedded content) and without elements hidden by their own
// attributes (hidden, aria-hidden="true", an inline display:none or
// visibility:hidden).
#include <cstdint>
#include <string_view>
#include <vector>

#include "html/document.h"

namespace sornel::web::smart {

enum class Role : std::uint8_t {
  block,       // starts and ends a line: div, p, li, td, headings...
  inline_run,  // flows inside a line: span, b, font...
  line_break,  // br
  link,        // a
};

class VisibleTree {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct Node {
    html::Element element;
    std::uint32_t parent;       // kNone for the root
    std::uint32_t end;          // one past the last descendant's position
    std::uint32_t first_event;  // this element's enter event; its leave event is end_event - 1
    std::uint32_t end_event;
    std::uint32_t link;         // the nearest a element at or above, or kNone
    Role role;
    bool paragraph;             // p or inline: its text belongs to the block around it
    std::uint8_t heading;       // 1..6 for h1..h6, else 0
  };

  struct Event {
    enum class Kind : std::uint8_t { enter, text, leave };
    Kind kind;
    std::uint32_t index;  // node position for enter and leave, text position for text
  };

  struct Text {
    std::string_view data;
    std::uint32_t parent;  // node position
  };

  // Rooted at the body when the document has one, else at the html element.
  explicit VisibleTree(const html::Document& document);

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<Text>& texts() const { return texts_; }
  const std::vector<Event>& events() const { return events_; }

 private:
  std::vector<Node> nodes_;
  std::vector<Text> texts_;
  std::vector<Event> events_;
};

// Whether the element and everything inside it never shows as text.
bool is_invisible(const html::Element& element);

}  // namespace sornel::web::smart
