/*
 * Holds the URL record's serializer and the getters built on it. The path is a variant of segments
 * or an opaque string. opaque_path and path_segments each read one alternative and return a static
 * empty value for the other. serialize writes the scheme, the authority when a host exists, then
 * the path, query and fragment. host, hostname, port and pathname reuse those same pieces. Both
 * is_special and default_port rest on one table of special schemes, matched by exact name.
 */
#include "url/url.h"

#include <array>

namespace sornel::url {

namespace {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

// Names are compared exactly, so "HTTP" is not found; "file" is special but has no default port.
constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

const SpecialScheme* find_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme) return &special;
  }
  return nullptr;
}

}  // namespace

bool is_special_scheme(std::string_view scheme) { return find_special_scheme(scheme) != nullptr; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  const SpecialScheme* special = find_special_scheme(scheme);
  // nullopt comes both for a scheme that is not special and for "file".
  return special == nullptr ? std::nullopt : special->port;
}

bool URL::is_special() const { return is_special_scheme(scheme_); }

const std::string& URL::opaque_path() const {
  // A reference needs an object that outlives the call, hence the function-local static.
  static const std::string kNone;
  const std::string* path = std::get_if<std::string>(&path_);
  return path == nullptr ? kNone : *path;
}

const std::vector<std::string>& URL::path_segments() const {
  static const std::vector<std::string> kNone;
  const std::vector<std::string>* segments = std::get_if<std::vector<std::string>>(&path_);
  return segments == nullptr ? kNone : *segments;
}

std::string URL::serialize_path() const {
  if (has_opaque_path()) return opaque_path();
  std::string output;
  for (const std::string& segment : path_segments()) {
    output += '/';
    output += segment;
  }
  return output;
}

std::string URL::serialize(bool exclude_fragment) const {
  std::string output = scheme_;
  output += ':';
  // With a null host no "//" is written, so "mailto:x" has nothing between ':' and the path.
  if (host_) {
    output += "//";
    if (includes_credentials()) {
      output += username_;
      // An empty password drops its ':', so username "u" with no password gives "u@host".
      if (!password_.empty()) {
        output += ':';
        output += password_;
      }
      output += '@';
    }
    output += host_->serialize();
    if (port_) {
      output += ':';
      output += std::to_string(*port_);
    }
  }
  // Without "/." the first segment of "web+demo:/.//not-a-host/" would read as a host.
  const std::vector<std::string>& segments = path_segments();
  if (!host_ && !has_opaque_path() && segments.size() > 1 && segments[0].empty()) output += "/.";
  output += serialize_path();
  if (query_) {
    output += '?';
    output += *query_;
  }
  if (!exclude_fragment && fragment_) {
    output += '#';
    output += *fragment_;
  }
  return output;
}

std::string URL::protocol() const { return scheme_ + ":"; }

std::string URL::host() const {
  if (!host_) return {};
  if (!port_) return host_->serialize();
  return host_->serialize() + ":" + std::to_string(*port_);
}

std::string URL::hostname() const { return host_ ? host_->serialize() : std::string(); }

std::string URL::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string URL::pathname() const { return serialize_path(); }

// A null query and an empty one both give "", although href still writes a '?' for the empty
// query.
std::string URL::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }

std::string URL::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

std::string URL::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the URL in its path, for http(s) only.
    std::optional<URL> path_url = parse(serialize_path());
    if (path_url && (path_url->scheme_ == "http" || path_url->scheme_ == "https")) return path_url->origin();
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
    return scheme_ + "://" + host();
  }
  return "null";
}

}  // namespace sornel::url
