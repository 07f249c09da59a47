/*
 * Cuts a title into its trimmed, non-empty parts wherever any of the given separators starts,
 * scanning byte by byte from the left.
 */
#include "web/smart/title_parts.h"

#include "web/element_text.h"

namespace sornel::web::smart {

std::vector<std::string_view> title_parts(std::string_view title,
                                          std::span<const std::string_view> separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  std::size_t index = 0;
  while (index < title.size()) {
    std::size_t length = 0;
    for (std::string_view separator : separators) {
      // Where several separators match here, the last in the list sets the length, even a shorter
      // one; an empty separator gives length zero and so never splits.
      if (title.substr(index).starts_with(separator)) length = separator.size();
    }
    if (length == 0) {
      ++index;
      continue;
    }
    // Blank parts are dropped: "A - - B" with "-" gives "A" and "B".
    if (std::string_view part = trim_white_space(title.substr(start, index - start)); !part.empty()) {
      parts.push_back(part);
    }
    index += length;
    start = index;
  }
  if (std::string_view part = trim_white_space(title.substr(start)); !part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace sornel::web::smart
