#pragma once
// A reader's own chapter rule: a regular expression for heading lines,
// matched by RE2, whose time is linear in the text whatever the rule, so a
// rule typed by a reader can never hold the reader.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "local/local_book.h"

namespace sornel::local {

// The prefix of the message for a rule RE2 refuses; RE2's own text follows.
inline constexpr std::string_view kRuleInvalid = "章节规则无效：";

struct RuleSplit {
  LocalBook book;
  bool matched = false;  // some line matched; else the book is one chapter, as without headings
};

// Splits as split_chapters does, at the lines whose text without the page
// whitespace at both ends the rule finds a match in (anchors ^ and $ stand
// for that line's ends). Blank lines are never headings.
Result<RuleSplit> split_chapters_by_rule(std::string text, std::string name, std::string_view rule);

// Each chapter's length as the page counts it: the text it shows, every
// whitespace run one blank, trimmed, in UTF-16 units.
std::vector<std::size_t> chapter_sizes(const LocalBook& book);

}  // namespace sornel::local
