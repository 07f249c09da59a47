#pragma once
// The block that holds a chapter, chosen by what it holds rather than by its
// name: prose characters and sentence punctuation in its own lines and
// paragraphs (and half of its child blocks'), paragraph and line-break
// structure, less the share of link text. Its text comes out one line per
// paragraph (p, br, div and other blocks), whitespace collapsed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/smart/visible_tree.h"

namespace sornel::web::smart {

// A block with fewer prose characters than this holds no chapter.
inline constexpr std::int64_t kMinContentCharacters = 10;

// The node position of the chosen block, or nothing when no block holds prose.
std::optional<std::uint32_t> choose_content_block(const VisibleTree& tree);

struct BlockLine {
  std::string text;
  std::size_t characters = 0;       // non-whitespace characters
  std::size_t link_characters = 0;  // of those, inside links
  // The child element of the block that holds the whole line, or kNone when
  // the line stands in the block's own text or spans several children.
  std::uint32_t child = VisibleTree::kNone;
};

// The lines of a node's visible text, trimmed, empty ones dropped.
std::vector<BlockLine> block_lines(const VisibleTree& tree, std::uint32_t node);

// Sentence punctuation (，。！？；：…“” and their ASCII kin) in a text.
std::size_t sentence_marks(std::string_view text);

}  // namespace sornel::web::smart
