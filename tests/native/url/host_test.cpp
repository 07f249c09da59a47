#include "url/host.h"

#include <gtest/gtest.h>

#include "url/url.h"

namespace sornel::url {
namespace {

struct HostCase {
  const char* input;
  const char* serialized;  // nullptr: failure
  Host::Kind kind;
};

TEST(Host, SpecialHosts) {
  const HostCase cases[] = {
      {"Example.COM", "example.com", Host::Kind::Domain},
      {"xn--fiqs8s", "xn--fiqs8s", Host::Kind::Domain},
      {"中文.com", "xn--fiq228c.com", Host::Kind::Domain},
      {"ＥＸＡＭＰＬＥ．ｃｏｍ", "example.com", Host::Kind::Domain},
      {"faß.de", "xn--fa-hia.de", Host::Kind::Domain},
      {"%E4%B8%AD%E6%96%87.com", "xn--fiq228c.com", Host::Kind::Domain},
      {"a..b", "a..b", Host::Kind::Domain},
      {"-leading.example", "-leading.example", Host::Kind::Domain},
      {"192.168.0.1", "192.168.0.1", Host::Kind::IPv4},
      {"0x7f.1", "127.0.0.1", Host::Kind::IPv4},
      {"017700000001", "127.0.0.1", Host::Kind::IPv4},
      {"4294967295", "255.255.255.255", Host::Kind::IPv4},
      {"1.2.3.4.", "1.2.3.4", Host::Kind::IPv4},
      {"0x", "0.0.0.0", Host::Kind::IPv4},
      {"[::1]", "[::1]", Host::Kind::IPv6},
      {"[0:0:0:0:0:0:0:0]", "[::]", Host::Kind::IPv6},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]", Host::Kind::IPv6},
      {"[1:0::2:0:3]", "[1::2:0:3]", Host::Kind::IPv6},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]", Host::Kind::IPv6},
      {"[ABCD:ef01::]", "[abcd:ef01::]", Host::Kind::IPv6},
      {"4294967296", nullptr, Host::Kind::Empty},
      {"1.2.3.256", nullptr, Host::Kind::Empty},
      {"256.1.1.1", nullptr, Host::Kind::Empty},
      {"1.2.3.4.5", nullptr, Host::Kind::Empty},
      {"1.2.3.09", nullptr, Host::Kind::Empty},
      {"foo.0x", nullptr, Host::Kind::Empty},
      {"[::1", nullptr, Host::Kind::Empty},
      {"[1::2::3]", nullptr, Host::Kind::Empty},
      {"[1:2:3:4:5:6:7:8:9]", nullptr, Host::Kind::Empty},
      {"[1:2:3:4:5:6:7]", nullptr, Host::Kind::Empty},
      {"[::1.2.3]", nullptr, Host::Kind::Empty},
      {"[::01.2.3.4]", nullptr, Host::Kind::Empty},
      {"a b", nullptr, Host::Kind::Empty},
      {"a%25b", nullptr, Host::Kind::Empty},
      {"a^b", nullptr, Host::Kind::Empty},
      {"xn--a.ß", nullptr, Host::Kind::Empty},
      {"\xEF\xBF\xBD", nullptr, Host::Kind::Empty},
      {"%00", nullptr, Host::Kind::Empty},
  };
  for (const HostCase& c : cases) {
    const std::optional<Host> host = parse_host(c.input);
    if (c.serialized == nullptr) {
      EXPECT_FALSE(host) << c.input << " gave " << host->serialize();
      continue;
    }
    ASSERT_TRUE(host) << c.input;
    EXPECT_EQ(host->serialize(), c.serialized) << c.input;
    EXPECT_EQ(host->kind, c.kind) << c.input;
  }
}

TEST(Host, OpaqueHostsKeepTheirCaseAndEncodeNonAscii) {
  const HostCase cases[] = {
      {"Example.COM", "Example.COM", Host::Kind::Opaque},
      {"中", "%E4%B8%AD", Host::Kind::Opaque},
      {"a%zz", "a%zz", Host::Kind::Opaque},
      {"", "", Host::Kind::Empty},
      {"a b", nullptr, Host::Kind::Empty},
      {"a<b", nullptr, Host::Kind::Empty},
  };
  for (const HostCase& c : cases) {
    const std::optional<Host> host = parse_host(c.input, true);
    if (c.serialized == nullptr) {
      EXPECT_FALSE(host) << c.input;
      continue;
    }
    ASSERT_TRUE(host) << c.input;
    EXPECT_EQ(host->serialize(), c.serialized) << c.input;
    EXPECT_EQ(host->kind, c.kind) << c.input;
  }
}

TEST(Host, DomainToAsciiStrictness) {
  EXPECT_EQ(domain_to_ascii("a_b.example"), "a_b.example");
  EXPECT_FALSE(domain_to_ascii("a_b.example", true));
  EXPECT_FALSE(domain_to_ascii("-a.example", true));
  EXPECT_EQ(domain_to_ascii("Bücher.example", true), "xn--bcher-kva.example");
  EXPECT_FALSE(domain_to_ascii(""));
}

// A hostname that does not fit any 64-bit count still parses as a domain
// or fails cleanly, whatever its length.
TEST(Host, LongInputs) {
  const std::string digits(400, '9');
  EXPECT_FALSE(parse_host(digits));
  EXPECT_FALSE(parse_host("0x" + std::string(400, 'f')));
  const std::string label(300, 'a');
  const std::optional<Host> host = parse_host(label + "." + label);
  ASSERT_TRUE(host);
  EXPECT_EQ(host->serialize().size(), 601u);
  const std::optional<Host> wide = parse_host(std::string(5000, 'a') + "\xC3\xA9");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->serialize().substr(0, 4), "xn--");
}

TEST(Host, SerializersRoundTrip) {
  for (const char* text :
       {"::", "::1", "1::", "1:2:3:4:5:6:7:8", "1::5:6:7:8", "fe80::1:0:0:1", "0:1::1:0:0"}) {
    const std::optional<IPv6Address> address = parse_ipv6(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(parse_ipv6(serialize_ipv6(*address)), address) << text;
  }
  EXPECT_EQ(serialize_ipv6(*parse_ipv6("0:1::1:0:0")), "0:1::1:0:0");
  EXPECT_EQ(serialize_ipv4(0x7F000001), "127.0.0.1");
}

}  // namespace
}  // namespace sornel::url
