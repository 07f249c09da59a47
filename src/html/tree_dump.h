#pragma once
// The parsed tree in the html5lib tree-construction test format: one line per
// node, each beginning with "| ", children indented by two more blanks.
#include <string>

#include "html/document.h"

namespace sornel::html {

std::string dump_tree(const Document& document);

}  // namespace sornel::html
