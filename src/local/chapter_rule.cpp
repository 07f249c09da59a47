/*
 * Compiles a reader's rule with RE2 and splits the book at the lines it matches, telling whether
 * any line did; also measures each chapter as the page counts it.
 */
#include "local/chapter_rule.h"

#include <re2/re2.h>

#include <utility>

#include "local/page_text.h"

namespace sornel::local {

Result<RuleSplit> split_chapters_by_rule(std::string text, std::string name, std::string_view rule) {
  RE2::Options options;
  // A rule RE2 refuses comes back as a failure carrying RE2's error text, not as a log line.
  options.set_log_errors(false);
  const RE2 pattern(re2::StringPiece(rule.data(), rule.size()), options);
  if (!pattern.ok()) return fail(std::string(kRuleInvalid) + pattern.error());
  RuleSplit split;
  split.book = split_at_headings(std::move(text), std::move(name), [&pattern](std::string_view line) {
    const std::string_view trimmed = trim_page_whitespace(line);
    // The match may lie anywhere in the trimmed line, and blank lines are turned down before RE2
    // runs.
    return !trimmed.empty() && RE2::PartialMatch(re2::StringPiece(trimmed.data(), trimmed.size()), pattern);
  });
  split.matched = split.book.headed;
  return split;
}

std::vector<std::size_t> chapter_sizes(const LocalBook& book) {
  std::vector<std::size_t> sizes;
  sizes.reserve(book.chapters.size());
  for (std::size_t index = 0; index < book.chapters.size(); ++index) {
    // An empty chapter under a heading measures as the kEmptyChapter text that chapter_text gives.
    sizes.push_back(normalised_utf16_length(chapter_text(book, index)));
  }
  return sizes;
}

}  // namespace sornel::local
