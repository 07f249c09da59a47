#pragma once
// Punycode (RFC 3492) encoding, for the labels ICU will not encode itself.
#include <optional>
#include <string>
#include <string_view>

namespace sornel::url {

// The Punycode encoding of a UTF-8 label (without the "xn--" prefix);
// nullopt on overflow or invalid UTF-8.
std::optional<std::string> punycode_encode(std::string_view label);

}  // namespace sornel::url
