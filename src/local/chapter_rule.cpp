#include "local/chapter_rule.h"

#include <re2/re2.h>

#include <utility>

#include "local/page_text.h"

namespace sornel::local {

Result<RuleSplit> split_chapters_by_rule(std::string text, std::string name, std::string_view rule) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 pattern(re2::StringPiece(rule.data(), rule.size()), options);
  if (!pattern.ok()) return fail(std::string(kRuleInvalid) + pattern.error());
  RuleSplit split;
  split.book = split_at_headings(std::move(text), std::move(name), [&pattern](std::string_view line) {
    const std::string_view trimmed = trim_page_whitespace(line);
    return !trimmed.empty() && RE2::PartialMatch(re2::StringPiece(trimmed.data(), trimmed.size()), pattern);
  });
  split.matched = split.book.headed;
  return split;
}

std::vector<std::size_t> chapter_sizes(const LocalBook& book) {
  std::vector<std::size_t> sizes;
  sizes.reserve(book.chapters.size());
  for (std::size_t index = 0; index < book.chapters.size(); ++index) {
    const std::string_view text = trim_page_whitespace(chapter_text(book, index));
    std::size_t units = 0;
    bool blank = false;
    for (std::size_t at = 0; at < text.size();) {
      if (const std::size_t n = whitespace_at(text, at); n > 0) {
        blank = true;
        at += n;
        continue;
      }
      if (blank) ++units;
      blank = false;
      const auto lead = static_cast<unsigned char>(text[at]);
      // A four-byte character is a surrogate pair; continuation bytes count nothing.
      if ((lead & 0xc0) != 0x80) units += lead >= 0xf0 ? 2 : 1;
      ++at;
    }
    sizes.push_back(units);
  }
  return sizes;
}

}  // namespace sornel::local
