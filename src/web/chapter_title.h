#pragma once
#include <string_view>

namespace sornel::web {

// Whether a whole link text reads as a chapter heading, by the fixed pattern
// (?i)^(第\s*[0-9一二三四五六七八九十百千万零〇两]+\s*[章节回卷部篇].*|chapter\s+\d+.*)$
// where \s is White_Space, \d is any Unicode decimal digit (Nd) and "."
// is anything but a line feed. `text` must be valid UTF-8.
bool is_chapter_title(std::string_view text);

}  // namespace sornel::web
