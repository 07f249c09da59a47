#pragma once
// A file's path as the pages hold it. Pages speak UTF-8 (JSON), file names
// are bytes: a path that is not UTF-8 goes to the pages as a "file://"
// address, each byte outside plain ASCII written as %XX, and comes back to
// the same bytes. A UTF-8 path goes as it is, so what the reader shows and
// stores for it does not change.
#include <string>
#include <string_view>

namespace sornel::text {

inline constexpr std::string_view kFileAddressPrefix = "file://";

// `path` itself when it is valid UTF-8, else its "file://" address.
std::string path_for_page(std::string_view path);

// The file path a page's text stands for: a "file://" address (empty host)
// made back into its bytes; any other text is the path as it is.
std::string path_from_page(std::string_view text);

}  // namespace sornel::text
