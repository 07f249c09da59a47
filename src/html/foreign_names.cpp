/*
 * Converts SVG tag names between their all-lower-case spelling and their mixed-case SVG spelling,
 * using one table of 37 pairs. adjust_svg_tag_name finds a name's entry while ignoring ASCII case
 * and returns the mixed spelling. html_tag_name goes the other way, turning an exact mixed
 * spelling into its lower-case form. Names not in the table come back unchanged, as views of the
 * input, so the result may point into the caller's string rather than into the static table.
 */
#include "html/foreign_names.h"

#include <array>
#include <utility>

namespace sornel::html {
namespace {

// The "adjust SVG tag name" table, lower case first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> svg_tag_names{{
    {"altglyph", "altGlyph"},
    {"altglyphdef", "altGlyphDef"},
    {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"},
    {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"},
    {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"},
    {"fedropshadow", "feDropShadow"},
    {"feflood", "feFlood"},
    {"fefunca", "feFuncA"},
    {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"},
    {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"},
    {"feimage", "feImage"},
    {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"},
    {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"},
    {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"},
    {"fetile", "feTile"},
    {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"},
    {"glyphref", "glyphRef"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"textpath", "textPath"},
}};

// Only A to Z are folded (adding 32 turns 'A' into 'a'). Every other byte, including non-ASCII
// bytes, must match exactly, and strings of different sizes fail at once.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string_view html_tag_name(std::string_view name) {
  bool mixed_case = false;
  for (char c : name) mixed_case = mixed_case || (c >= 'A' && c <= 'Z');
  // A name with no capitals, such as "clippath", is already lower case and is returned without
  // scanning the table.
  if (!mixed_case) return name;
  for (const auto& [lower, mixed] : svg_tag_names) {
    // Only an exact match counts: "clipPath" gives "clippath", but "CLIPPATH" has no entry and
    // comes back unchanged, capitals and all.
    if (name == mixed) return lower;
  }
  return name;
}

std::string_view adjust_svg_tag_name(std::string_view name) {
  for (const auto& [lower, mixed] : svg_tag_names) {
    // Both "CLIPPATH" and "clippath" match the entry "clippath" and give "clipPath"; the first
    // match in the linear scan wins.
    if (equal_ignoring_ascii_case(name, lower)) return mixed;
  }
  return name;
}

}  // namespace sornel::html
