#pragma once
// Stored records are deflated: chapter text in UTF-8 shrinks to about half.
#include <optional>
#include <string>
#include <string_view>

namespace sornel::library {

std::string compress(std::string_view bytes);
// Nothing when the bytes are not a stream made by compress (a damaged row).
std::optional<std::string> decompress(std::string_view bytes);

}  // namespace sornel::library
