#pragma once
// The chapter list of an open book as one text for the page, a line a
// chapter: hundreds of thousands of titles and numbers as JSON values cost
// the page seconds of parsing in one go; lines are read piece by piece.
//
//   "start TAB title" for each chapter, then, when `exact_starts` differ from
//   the chapters' own starts or `always_exact` is set, a line "start" for
//   each of them.
// Each start is written as its difference from the one before it in the
// same run (the first from 0): mostly one or two digits. A title's
// backslash, tab, carriage return and line break are written \\, \t, \r, \n.
#include <cstddef>
#include <string>
#include <vector>

#include "local/local_book.h"

namespace sornel::app {

std::string chapter_list_text(const local::LocalBook& book, const std::vector<std::size_t>& exact_starts,
                              bool always_exact);

}  // namespace sornel::app
