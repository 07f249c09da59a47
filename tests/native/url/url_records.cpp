// Reads one JSON array [input, base-or-null] per line and writes the parsed
// record's getters as one JSON object per line ({"failure":true} when parsing
// fails), for comparison with another URL implementation.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "url/url.h"

int main() {
  using nlohmann::ordered_json;
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const ordered_json request = ordered_json::parse(line);
    std::optional<sornel::url::URL> base;
    ordered_json answer;
    bool failed = false;
    if (!request[1].is_null()) {
      base = sornel::url::parse(request[1].get<std::string>());
      failed = !base;
    }
    std::optional<sornel::url::URL> url;
    if (!failed) url = sornel::url::parse(request[0].get<std::string>(), base ? &*base : nullptr);
    if (!url) {
      answer = {{"failure", true}};
    } else {
      answer = {{"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
                {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
                {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
                {"hash", url->hash()},         {"origin", url->origin()}};
    }
    std::cout << answer.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n';
  }
  return 0;
}
