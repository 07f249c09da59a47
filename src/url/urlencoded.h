#pragma once
// application/x-www-form-urlencoded, as the URL Standard defines it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sornel::url {

using NameValueList = std::vector<std::pair<std::string, std::string>>;

// The application/x-www-form-urlencoded parser: '&'-separated "name=value"
// pairs, '+' as space, percent-decoded, invalid UTF-8 replaced by U+FFFD.
NameValueList parse_urlencoded(std::string_view input);

// The application/x-www-form-urlencoded serializer (UTF-8).
std::string serialize_urlencoded(const NameValueList& tuples);

}  // namespace sornel::url
