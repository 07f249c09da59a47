#pragma once
// The program's own origin: every page is served from memory under it, and
// only pages under it may use the bridge or be navigated to.
#include <string_view>

namespace sornel::shell {

inline constexpr std::string_view kScheme = "sornel";
inline constexpr std::string_view kOriginPrefix = "sornel://app/";

inline bool is_own_page(std::string_view uri) { return uri.substr(0, kOriginPrefix.size()) == kOriginPrefix; }

}  // namespace sornel::shell
