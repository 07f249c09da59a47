/*
 * Checks how proxy_settings picks a proxy and a no-proxy list for a scheme through a name-to-value
 * lookup, so each case supplies its own variables as a map.
 */
#include "web/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace sornel::web {
namespace {

TEST(ProxySettings, ReadsTheConventionalVariablesInBothCases) {
  using Environment = std::map<std::string, std::string>;
  // One row: a label for failure messages, the variables set, the scheme asked for, and the
  // expected proxy and no_proxy, where an empty string means none.
  struct Case {
    const char* name;
    Environment environment;
    const char* scheme;
    const char* proxy;
    const char* no_proxy;
  };
  const Case cases[] = {
      {"none", {}, "http", "", ""},
      {"upper-case HTTP_PROXY", {{"HTTP_PROXY", "http://p:1"}}, "http", "http://p:1", ""},
      {"lower-case http_proxy", {{"http_proxy", "http://p:2"}}, "http", "http://p:2", ""},
      {"upper case first", {{"HTTP_PROXY", "http://u"}, {"http_proxy", "http://l"}}, "http", "http://u", ""},
      {"http proxy not for https", {{"HTTP_PROXY", "http://p"}}, "https", "", ""},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "http://s"}, {"HTTP_PROXY", "http://p"}}, "https", "http://s", ""},
      {"https_proxy", {{"https_proxy", "http://s"}}, "https", "http://s", ""},
      {"ALL_PROXY as fallback", {{"ALL_PROXY", "socks5://a"}}, "https", "socks5://a", ""},
      {"all_proxy as fallback", {{"all_proxy", "socks5://a"}}, "http", "socks5://a", ""},
      {"scheme variable before ALL_PROXY",
       {{"ALL_PROXY", "http://a"}, {"http_proxy", "http://h"}},
       "http",
       "http://h",
       ""},
      {"empty counts as unset", {{"HTTP_PROXY", ""}, {"http_proxy", "http://l"}}, "http", "http://l", ""},
      {"NO_PROXY",
       {{"HTTP_PROXY", "http://p"}, {"NO_PROXY", "localhost,.example"}},
       "http",
       "http://p",
       "localhost,.example"},
      {"no_proxy", {{"no_proxy", "*"}}, "http", "", "*"},
      // Under CGI the request's "Proxy:" header arrives as HTTP_PROXY.
      {"CGI ignores HTTP_PROXY", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://evil"}}, "http", "", ""},
  };
  for (const Case& c : cases) {
    // Names missing from the map give nullopt, while a present empty value gives an empty string,
    // so proxy_settings sees unset and empty as different inputs.
    auto settings = proxy_settings(c.scheme, [&](const char* name) -> std::optional<std::string> {
      auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    });
    EXPECT_EQ(settings.proxy, c.proxy) << c.name;
    EXPECT_EQ(settings.no_proxy, c.no_proxy) << c.name;
  }
}

}  // namespace
}  // namespace sornel::web
