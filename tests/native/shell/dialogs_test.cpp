/*
 * Tests extension_patterns by matching its glob patterns against file names with POSIX fnmatch.
 * The checks cover case-insensitive matching, bracket characters taken literally, "*" as
 * match-all, and no pattern at all for an empty extension.
 */
#include "shell/dialogs.h"

#include <fnmatch.h>

#include <gtest/gtest.h>

namespace sornel::shell {
namespace {

// True when any pattern matches the whole name. Flags 0 means fnmatch folds no case, so any
// case-insensitivity has to come from the patterns themselves.
bool matches_any(const std::vector<std::string>& patterns, const char* name) {
  for (const auto& p : patterns) {
    if (fnmatch(p.c_str(), name, 0) == 0) return true;
  }
  return false;
}

TEST(Dialogs, ExtensionFiltersIgnoreLetterCase) {
  const auto patterns = extension_patterns({"txt", "text"});
  for (const char* name : {"书.txt", "BOOK.TXT", "a.Txt", "b.text"}) EXPECT_TRUE(matches_any(patterns, name)) << name;
  // A name must end in a dot and the extension: "txt" alone, a trailing ".bak" and a partial
  // "a.tx" all miss.
  for (const char* name : {"书.txt.bak", "txt", "a.tx", "a.md"}) EXPECT_FALSE(matches_any(patterns, name)) << name;
}

TEST(Dialogs, WildcardAndOddExtensions) {
  EXPECT_TRUE(matches_any(extension_patterns({"*"}), "anything.bin"));
  // Glob characters inside an extension are literal.
  const auto odd = extension_patterns({"[1]"});
  EXPECT_TRUE(matches_any(odd, "a.[1]"));
  EXPECT_FALSE(matches_any(odd, "a.1"));
  EXPECT_TRUE(extension_patterns({""}).empty());
}

}  // namespace
}  // namespace sornel::shell
