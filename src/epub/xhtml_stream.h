#pragma once
// A content document read as a stream, without building a tree: most XHTML
// of novels is well-formed and plain (paragraphs, headings, spans, images),
// and for such a document the tree an HTML parser builds is the one its tags
// say, so its elements and text can go to the line writer as they come.
// Whatever the parser would build otherwise (misnested or implied elements,
// tables, forms, foreign content, entities beyond the XML ones, raw text
// holding markup, anything not well-formed) declines the stream.
#include <string>
#include <string_view>
#include <vector>

#include "epub/content_document.h"

namespace sornel::epub {

// Appends the lines of a decoded XHTML document as append_content_lines does
// for its parsed tree, and true; false, with nothing changed, when the
// document is not plain enough to be read this way.
bool append_streamed_lines(std::string_view text, std::string& out, Anchors& anchors,
                           std::vector<HeadingSpan>& headings);

}  // namespace sornel::epub
