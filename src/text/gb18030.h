#pragma once
// The Encoding Standard's gb18030 decoder (GBK and GB2312 are subsets).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sornel::text {

inline constexpr std::size_t kGb18030IndexSize = 23940;

// index gb18030: the code point of a two-byte pointer, or nullopt.
std::optional<char32_t> index_gb18030_code_point(std::uint32_t pointer);

// index gb18030 ranges: the code point of a four-byte pointer, or nullopt.
std::optional<char32_t> index_gb18030_ranges_code_point(std::uint32_t pointer);

// Errors become U+FFFD; an ASCII byte that ended a sequence early is
// decoded again on its own.
std::string decode_gb18030(std::string_view bytes);

}  // namespace sornel::text
