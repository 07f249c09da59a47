#pragma once
// The HTML Standard's case adjustments for names of foreign (SVG, MathML) content.
#include <string_view>

namespace sornel::html {

// The name as the standard's tree holds it for an element in the HTML
// namespace (all lower case) and in the SVG namespace ("foreignObject").
// The parser library keeps one spelling per tag, whatever the namespace.
std::string_view html_tag_name(std::string_view name);
std::string_view adjust_svg_tag_name(std::string_view name);

}  // namespace sornel::html
