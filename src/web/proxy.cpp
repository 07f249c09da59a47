/*
 * Chooses the proxy for a request from environment variables read through a lookup function. A
 * caller can pass its own lookup; the one-argument form reads the process environment with
 * std::getenv.
 */
#include "web/proxy.h"

#include <cstdlib>
#include <initializer_list>

namespace sornel::web {

namespace {

std::string first_set(const EnvironmentLookup& environment, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // An empty value counts as unset, and the next name is tried.
    if (auto value = environment(name); value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

ProxySettings proxy_settings(std::string_view scheme, const EnvironmentLookup& environment) {
  ProxySettings settings;
  if (scheme == "https") {
    settings.proxy = first_set(environment, {"HTTPS_PROXY", "https_proxy"});
  } else if (environment("REQUEST_METHOD")) {
    // Under CGI, HTTP_PROXY is the client's "Proxy:" header, not configuration ("httpoxy").
    settings.proxy = first_set(environment, {"http_proxy"});
  } else {
    settings.proxy = first_set(environment, {"HTTP_PROXY", "http_proxy"});
  }
  // ALL_PROXY is read only when the scheme's own variables give nothing.
  if (settings.proxy.empty()) settings.proxy = first_set(environment, {"ALL_PROXY", "all_proxy"});
  // Read whether or not a proxy was found.
  settings.no_proxy = first_set(environment, {"NO_PROXY", "no_proxy"});
  return settings;
}

ProxySettings proxy_settings(std::string_view scheme) {
  return proxy_settings(scheme, [](const char* name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
  });
}

}  // namespace sornel::web
