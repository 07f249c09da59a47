#pragma once
// The host of a URL record: a domain, an IPv4 or IPv6 address, an opaque host
// (non-special schemes), or the empty host ("file:///x").
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sornel::url {

using IPv4Address = std::uint32_t;
using IPv6Address = std::array<std::uint16_t, 8>;

struct Host {
  enum class Kind { Domain, IPv4, IPv6, Opaque, Empty };

  Kind kind = Kind::Empty;
  std::string name;      // Domain (ASCII, lower case) or Opaque (percent-encoded)
  IPv4Address ipv4 = 0;  // Kind::IPv4
  IPv6Address ipv6{};    // Kind::IPv6

  static Host domain(std::string ascii);
  static Host opaque(std::string text);
  static Host from_ipv4(IPv4Address address);
  static Host from_ipv6(const IPv6Address& address);
  static Host empty();

  // The host serializer: "example.com", "127.0.0.1", "[::1]", "" for the empty host.
  std::string serialize() const;

  bool operator==(const Host&) const = default;
};

// The host parser. `is_opaque` is true for URLs whose scheme is not special.
std::optional<Host> parse_host(std::string_view input, bool is_opaque = false);

// domain to ASCII with UTS #46 (beStrict = false); nullopt on validation failure.
std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

std::string serialize_ipv4(IPv4Address address);
std::string serialize_ipv6(const IPv6Address& address);
std::optional<IPv4Address> parse_ipv4(std::string_view input);
std::optional<IPv6Address> parse_ipv6(std::string_view input);

}  // namespace sornel::url
