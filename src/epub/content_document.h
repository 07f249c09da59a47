#pragma once
// An XHTML content document as the lines a local book is made of: one line
// a paragraph, heading, list item or line break, whitespace collapsed as a
// browser shows it, images as "［图］", ruby as its base text, scripts and
// styles left out.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/document.h"

namespace sornel::epub {

inline constexpr std::string_view kImage = "［图］";

// Where each id of `anchors` starts in `out`: the start of its line.
using Anchors = std::unordered_map<std::string, std::size_t>;
inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Where a heading element's lines lie in the text.
struct HeadingSpan {
  std::size_t begin = 0;
  std::size_t end = 0;  // its last line's "\n" excluded
};

// Appends the body's lines to `out`, each ended by "\n", none empty; sets
// the ids of `anchors` that occur (the others keep kNotFound) and adds each
// h1-h6 to `headings`.
void append_content_lines(const html::Document& document, std::string& out, Anchors& anchors,
                          std::vector<HeadingSpan>& headings);

// The same for a decoded XHTML document (see decode_document): a plain
// well-formed one is read as a stream (see xhtml_stream.h), any other
// through xml_to_html and the HTML parser. The lines are the same either way.
void append_document_lines(std::string text, std::string& out, Anchors& anchors, std::vector<HeadingSpan>& headings);

}  // namespace sornel::epub
