#pragma once
// Parser trees kept for the next parse. A fresh tree spends most of a parse
// touching new memory page by page; a cleaned one parses a chapter page several
// times faster. Only trees that served small pages are kept, so the memory
// held stays small.
#include <myhtml/myhtml.h>

#include <cstddef>

namespace sornel::html {

struct ParserTree {
  myhtml_t* parser = nullptr;
  myhtml_tree_t* tree = nullptr;
};

// A clean tree in single-thread mode, from the pool or new; throws std::bad_alloc.
ParserTree take_tree();

// Ends the use of `pair`: cleaned and kept when it parsed at most
// `max_kept_input` bytes and the pool has room, destroyed otherwise.
void return_tree(ParserTree pair, std::size_t input_size);

inline constexpr std::size_t max_kept_input = std::size_t{512} * 1024;
inline constexpr std::size_t max_kept_trees = 2;

}  // namespace sornel::html
