#pragma once
// The public roots every download is verified against; the system's own store
// is never consulted.
#include <string_view>

namespace sornel::web {

// PEM certificates, one after the other.
std::string_view root_certificates();

}  // namespace sornel::web
