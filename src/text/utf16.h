#pragma once
// The Encoding Standard's UTF-16LE and UTF-16BE decoders, straight to UTF-8.
#include <string>
#include <string_view>

namespace sornel::text {

// Unpaired surrogates and a trailing odd byte become U+FFFD; no byte-order
// mark handling.
std::string decode_utf16le(std::string_view bytes);
std::string decode_utf16be(std::string_view bytes);

namespace detail {
// Without the AVX2 paths, so that tests can hold both to each other.
std::string decode_utf16le_scalar(std::string_view bytes);
std::string decode_utf16be_scalar(std::string_view bytes);
}  // namespace detail

}  // namespace sornel::text
