#pragma once
// The conventional proxy variables, read by the program itself: the HTTP
// library alone would ignore upper-case HTTP_PROXY.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sornel::web {

struct ProxySettings {
  std::string proxy;     // "" for a direct connection
  std::string no_proxy;  // hosts that bypass the proxy, as NO_PROXY lists them
};

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// For a request whose URL scheme is `scheme` ("http" or "https"): the scheme's
// own variable (upper case first, then lower case), else ALL_PROXY; empty
// values count as unset.
ProxySettings proxy_settings(std::string_view scheme, const EnvironmentLookup& environment);
ProxySettings proxy_settings(std::string_view scheme);  // from the process environment

}  // namespace sornel::web
