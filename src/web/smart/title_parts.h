#pragma once
// A document title's parts: "章名_书名_站名" split at the separators a
// caller names, each part trimmed, empty ones dropped.
#include <span>
#include <string_view>
#include <vector>

namespace sornel::web::smart {

std::vector<std::string_view> title_parts(std::string_view title,
                                          std::span<const std::string_view> separators);

}  // namespace sornel::web::smart
