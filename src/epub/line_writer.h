#pragma once
// The lines of a content document, written as its elements open and close
// and its text nodes come, in document order: from a parsed tree, or from
// the document read as a stream.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/content_document.h"

namespace sornel::epub {

class LineWriter {
 public:
  LineWriter(std::string& out, Anchors& anchors, std::vector<HeadingSpan>& headings)
      : out_(out), anchors_(anchors), headings_(headings), line_start_(out.size()) {}

  // `attribute(name)` gives the element's attribute value, or nothing.
  template <typename Attribute>
  void enter(std::string_view name, const Attribute& attribute) {
    if (!opens_content(name)) return;
    if (!anchors_.empty()) {
      note_anchor(attribute("id").value_or(std::string_view()));
      if (name == "a") note_anchor(attribute("name").value_or(std::string_view()));
    }
    open(name, name == "input" && attribute("type").value_or(std::string_view()) == "image");
  }
  void leave(std::string_view name);
  void text(std::string_view data);
  void finish() { end_line(); }

 private:
  enum class Pending { none, space, segment_break };

  // Before the anchors: false inside what says nothing, a block's line ended.
  bool opens_content(std::string_view name);
  void open(std::string_view name, bool image_input);
  void note_anchor(std::string_view id);
  void put_word(std::string_view word);
  void put_image();
  void put_preformatted(std::string_view data);
  void end_line();

  std::string& out_;
  Anchors& anchors_;
  std::vector<HeadingSpan>& headings_;
  std::size_t line_start_;
  Pending pending_ = Pending::none;
  int skip_depth_ = 0;
  int svg_depth_ = 0;
  int pre_depth_ = 0;
  int heading_depth_ = 0;
  std::size_t heading_from_ = 0;
};

}  // namespace sornel::epub
