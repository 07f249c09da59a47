#pragma once
// The URL record of the WHATWG URL Standard, its basic parser and serializer.
// The record's getters answer exactly what the URL API's getters answer; the
// raw record (host kind, port number, path segments) is there for code that
// needs more than text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "url/host.h"

namespace sornel::url {

class URL;

// The basic URL parser (without state override). nullopt is failure.
std::optional<URL> parse(std::string_view input, const URL* base = nullptr);

class URL {
 public:
  // The URL serializer; href() is the same with the fragment.
  std::string serialize(bool exclude_fragment = false) const;

  // The URL API's getters.
  std::string href() const { return serialize(); }
  std::string protocol() const;  // "https:"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;      // host and ":port"; "" when there is no host
  std::string hostname() const;  // the host serializer; "" when there is no host
  std::string port() const;      // "" when the port is null
  std::string pathname() const;
  std::string search() const;  // "" when the query is null or empty, else "?" + query
  std::string hash() const;    // "" when the fragment is null or empty, else "#" + fragment
  std::string origin() const;  // the origin's ASCII serialization; "null" when opaque

  // The record itself.
  const std::string& scheme() const { return scheme_; }
  const std::optional<Host>& host_record() const { return host_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return std::holds_alternative<std::string>(path_); }
  const std::string& opaque_path() const;                 // "" unless has_opaque_path()
  const std::vector<std::string>& path_segments() const;  // empty for an opaque path
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool is_special() const;
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  bool operator==(const URL&) const = default;

 private:
  friend class Parser;

  std::string serialize_path() const;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::variant<std::vector<std::string>, std::string> path_;  // segments, or an opaque path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The special schemes ("http", "https", "ws", "wss", "ftp", "file").
bool is_special_scheme(std::string_view scheme);
// Their default ports; nullopt for "file" and for every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace sornel::url
