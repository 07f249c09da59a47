#pragma once
// Many inputs parsed against one base URL and serialized, as a page's links
// are: the href of parse(input, &base), without building a URL record for
// each input when the state machine would only copy the input through.
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace sornel::url {

class Resolver {
 public:
  // `base` must outlive the resolver.
  explicit Resolver(const URL& base);

  // parse(input, &base)->href(), or nullopt when parsing fails.
  std::optional<std::string> href(std::string_view input);

 private:
  // False when the input needs the full parser; `out` is then unspecified.
  bool copy_through(std::string_view input, std::string& out);
  bool append_host(std::string_view input, std::string& out);

  const URL& base_;
  // Set when the base is special, not "file", and has a host: every input
  // the shortcut takes then resolves to a URL of that shape.
  bool shortcut_ = false;
  std::string prefix_;     // "https://host" (with credentials and port): up to the path
  std::string path_;       // the base's path serialized: "/b/12/345.html"
  std::size_t directory_;  // the length of path_ without its last segment
  std::string query_;      // "?" and the base's query, or "" when it is null
  // The host parser's answer for the last host that differed from the base's.
  std::string last_host_input_;
  std::string last_host_;
};

}  // namespace sornel::url
