#pragma once
// The text of an element as the reader shows it: text nodes joined with one
// blank, split into lines at line feeds, whitespace runs collapsed to one
// blank, empty lines dropped. Whitespace is Unicode White_Space (U+3000
// included, U+FEFF not).
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"

namespace sornel::web {

std::string element_text(const html::Element& element);

// The same normalisation over pieces of text, as if each were a text node.
std::string normalise_text(const std::vector<std::string_view>& pieces);

// Titles of pages and books keep at most this many characters (a heading of
// megabytes would otherwise fill the history and the storage behind it).
inline constexpr std::size_t kMaxTitle = 300;

// For each selector in order, the first element it matches in the document;
// the first of those whose element_text is not empty gives the result, else "".
std::string first_text(const html::Document& document, std::initializer_list<std::string_view> selectors);

// Whitespace removed from both ends (the same White_Space set).
std::string_view trim_white_space(std::string_view text);

}  // namespace sornel::web
