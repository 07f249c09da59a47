// The chapter-heading test on arbitrary text: no crash, and the same answer
// as a general regex engine (ICU) given the same pattern with the classes
// spelled out, so the hand-written single pass cannot drift from the pattern.
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "text/decode.h"
#include "web/chapter_title.h"

namespace {

// ICU's own \s lacks U+000B and U+0085, and its "$" also matches before a
// final line terminator; \z and [^\n] keep the meanings the heading test has.
constexpr char kPattern[] =
    "(?i)^(第[\\p{White_Space}]*[0-9一二三四五六七八九十百千万零〇两]+[\\p{White_Space}]*[章节回卷部篇][^\\n]*"
    "|chapter[\\p{White_Space}]+\\p{Nd}+[^\\n]*)\\z";

icu::RegexPattern& reference() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(kPattern), where, status));
    if (U_FAILURE(status)) std::abort();
    return compiled;
  }();
  return *pattern;
}

bool reference_matches(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher keeps a reference to its input: it must outlive the matcher.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> matcher(reference().matcher(input, status));
  if (U_FAILURE(status)) std::abort();
  const bool found = matcher->find(status);
  if (U_FAILURE(status)) std::abort();
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Link texts reach the test as UTF-8 decoded from the page.
  const std::string text = sornel::text::decode_text(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const bool ours = sornel::web::is_chapter_title(text);
  if (ours != reference_matches(text)) {
    std::fprintf(stderr, "heading test says %d, the pattern says %d, for: %s\n", ours, !ours, text.c_str());
    std::abort();
  }
  return 0;
}
