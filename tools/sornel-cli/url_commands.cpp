// sornel-cli url INPUT [BASE]: the parsed URL record, as the URL API shows it.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "command.h"
#include "url/url.h"

namespace {

int run_url(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    std::fputs("usage: sornel-cli url INPUT [BASE]\n", stderr);
    return 2;
  }
  // The base is parsed first; a bad base fails with the same message as a bad input.
  std::optional<sornel::url::URL> base;
  if (args.size() == 2) {
    base = sornel::url::parse(args[1]);
    if (!base) {
      std::fputs("网址格式不正确。\n", stderr);
      return 1;
    }
  }
  // INPUT is resolved against the base when one was given, and parsed alone when the pointer is
  // null.
  const std::optional<sornel::url::URL> url = sornel::url::parse(args[0], base ? &*base : nullptr);
  if (!url) {
    std::fputs("网址格式不正确。\n", stderr);
    return 1;
  }
  // ordered_json keeps the keys in this order in the output.
  nlohmann::ordered_json record = {
      {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
      {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
      {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
      {"hash", url->hash()},
  };
  // Pretty-printed with two-space indents; invalid UTF-8 becomes U+FFFD instead of throwing.
  std::puts(record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
}

const sornel::cli::Registration kUrl{{"url", "INPUT [BASE]", run_url}};

}  // namespace
