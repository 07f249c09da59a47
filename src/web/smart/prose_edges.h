#pragma once
// What a site puts at the ends of a chapter's prose and how to tell it from
// the novel without knowing the site: a line that speaks for the site (its
// name, an address, a copyright), a notice in place of the text ("内容加载
// 失败"), and a child element of the text's block standing first or last
// that is of another kind than the paragraphs (a watermark, a report link).
#include <vector>

#include "web/smart/content_block.h"
#include "web/smart/site_names.h"
#include "web/smart/visible_tree.h"

namespace sornel::web::smart {

// At most this many lines go from each end for their element alone.
inline constexpr std::size_t kMaxElementLines = 3;
// A line of another element is furniture up to this many characters.
inline constexpr std::size_t kMaxElementLineCharacters = 80;

// Drops furniture from both ends of a block's lines; stops at the first prose line.
void trim_prose_edges(std::vector<BlockLine>& lines, const VisibleTree& tree, const SiteNames& site);

}  // namespace sornel::web::smart
