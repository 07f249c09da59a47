#pragma once
// Stored records are deflated with zlib: chapter text is kept, never raw HTML, at a fraction of its size.
#include <optional>
#include <string>
#include <string_view>

namespace sornel::library {

std::string compress(std::string_view bytes);
// Nothing when the bytes are not a stream made by compress (a damaged row).
std::optional<std::string> decompress(std::string_view bytes);

}  // namespace sornel::library
