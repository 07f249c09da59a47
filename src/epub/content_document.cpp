#include "epub/content_document.h"

#include "epub/line_writer.h"
#include "epub/markup.h"
#include "epub/xhtml_stream.h"

namespace sornel::epub {
namespace {

class TreeLines final : public html::TreeWalker {
 public:
  explicit TreeLines(LineWriter& writer) : writer_(writer) {}
  void enter(const html::Element& element) override {
    writer_.enter(element.tag_name(), [&](std::string_view name) { return element.attribute(name); });
  }
  void leave(const html::Element& element) override { writer_.leave(element.tag_name()); }
  void text(std::string_view data) override { writer_.text(data); }

 private:
  LineWriter& writer_;
};

}  // namespace

void append_content_lines(const html::Document& document, std::string& out, Anchors& anchors,
                          std::vector<HeadingSpan>& headings) {
  LineWriter writer(out, anchors, headings);
  TreeLines walker(writer);
  if (const auto body = document.select_first("body")) body->walk(walker);
  writer.finish();
}

void append_document_lines(std::string text, std::string& out, Anchors& anchors, std::vector<HeadingSpan>& headings) {
  if (append_streamed_lines(text, out, anchors, headings)) return;
  append_content_lines(html::Document::parse(xml_to_html(text), html::Scripting::disabled), out, anchors, headings);
}

}  // namespace sornel::epub
