#include <gtest/gtest.h>

#include "url/url.h"

namespace sornel::url {
namespace {

struct Resolution {
  const char* input;
  const char* base;
  const char* href;  // nullptr: failure
};

// How chapter pages link to each other, resolved against the page's address.
TEST(Parser, ResolvesLinksAgainstAPageAddress) {
  const Resolution cases[] = {
      {"2.html", "https://www.example.com/book/12/1.html", "https://www.example.com/book/12/2.html"},
      {"../13/", "https://www.example.com/book/12/1.html", "https://www.example.com/book/13/"},
      {"/book/12/", "https://www.example.com/book/12/1.html?x=1#top", "https://www.example.com/book/12/"},
      {"?page=2", "https://www.example.com/book/12/1.html?page=1",
       "https://www.example.com/book/12/1.html?page=2"},
      {"#comments", "https://www.example.com/a?b", "https://www.example.com/a?b#comments"},
      {"", "https://www.example.com/a?b#c", "https://www.example.com/a?b"},
      {"//cdn.example.net/x", "https://www.example.com/a", "https://cdn.example.net/x"},
      {"http://Other.Example.COM", "https://www.example.com/a", "http://other.example.com/"},
      {"  3.html\n", "http://h/b/1.html", "http://h/b/3.html"},
      {"\\book\\4.html", "http://h/b/1.html", "http://h/book/4.html"},
      {"a/./b/../c", "http://h/x/y", "http://h/x/a/c"},
      {"../../../../..", "http://h/x/y", "http://h/"},
      {"%2e%2E/z", "http://h/x/y/", "http://h/x/z"},
      {"第2章.html", "http://h/b/", "http://h/b/%E7%AC%AC2%E7%AB%A0.html"},
      {"?q=小说 x", "http://h/s", "http://h/s?q=%E5%B0%8F%E8%AF%B4%20x"},
      {"javascript:void(0)", "http://h/", "javascript:void(0)"},
      {"mailto:a@b.c", "http://h/", "mailto:a@b.c"},
      {"http://", "http://h/", nullptr},
      {"https://exa mple.com/", "http://h/", nullptr},
      {"http://h:99999/", "http://h/", nullptr},
  };
  for (const Resolution& c : cases) {
    const std::optional<URL> base = parse(c.base);
    ASSERT_TRUE(base) << c.base;
    const std::optional<URL> url = parse(c.input, &*base);
    if (c.href == nullptr) {
      EXPECT_FALSE(url) << c.input << " gave " << url->href();
    } else {
      ASSERT_TRUE(url) << c.input;
      EXPECT_EQ(url->href(), c.href) << c.input;
    }
  }
}

TEST(Parser, AbsoluteAddressesNeedAScheme) {
  for (const char* input : {"www.example.com/book/1.html", "/book/1.html", "", "  ", "//h/x", "1http://h/"}) {
    EXPECT_FALSE(parse(input)) << input;
  }
}

TEST(Parser, GettersAnswerWhatTheUrlApiAnswers) {
  const std::optional<URL> url = parse("HTTPS://User:Pa%20ss@WWW.Example.COM:8443/a/b.html?x=1&y#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://User:Pa%20ss@www.example.com:8443/a/b.html?x=1&y#frag");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "User");
  EXPECT_EQ(url->password(), "Pa%20ss");
  EXPECT_EQ(url->host(), "www.example.com:8443");
  EXPECT_EQ(url->hostname(), "www.example.com");
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->pathname(), "/a/b.html");
  EXPECT_EQ(url->search(), "?x=1&y");
  EXPECT_EQ(url->hash(), "#frag");
  EXPECT_EQ(url->origin(), "https://www.example.com:8443");
  EXPECT_EQ(url->serialize(true), "https://User:Pa%20ss@www.example.com:8443/a/b.html?x=1&y");
  EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a", "b.html"}));
}

TEST(Parser, EmptyQueryAndFragmentAreKeptButNotShown) {
  const std::optional<URL> url = parse("http://h/p?#");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "http://h/p?#");
  EXPECT_EQ(url->search(), "");
  EXPECT_EQ(url->hash(), "");
  EXPECT_EQ(url->query(), "");
  EXPECT_EQ(url->fragment(), "");
}

TEST(Parser, DefaultPortsAreDropped) {
  const struct {
    const char* input;
    const char* host;
  } cases[] = {
      {"http://h:80/", "h"},     {"https://h:443/", "h"},
      {"https://h:80/", "h:80"}, {"ws://h:80/", "h"},
      {"wss://h:0443/", "h"},    {"ftp://h:21/", "h"},
      {"foo://h:80/", "h:80"},   {"http://h:/", "h"},
      {"http://h:00080/", "h"},  {"http://h:65535/", "h:65535"},
  };
  for (const auto& c : cases) {
    const std::optional<URL> url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->host(), c.host) << c.input;
  }
}

TEST(Parser, OpaquePaths) {
  const std::optional<URL> url = parse("mailto:Someone@Example.com?subject=hi");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->has_opaque_path());
  EXPECT_EQ(url->opaque_path(), "Someone@Example.com");
  EXPECT_EQ(url->pathname(), "Someone@Example.com");
  EXPECT_FALSE(url->host_record());
  EXPECT_EQ(url->origin(), "null");
  // Nothing but a fragment resolves against an opaque path.
  EXPECT_FALSE(parse("x", &*url));
  const std::optional<URL> fragment = parse("#f", &*url);
  ASSERT_TRUE(fragment);
  EXPECT_EQ(fragment->href(), "mailto:Someone@Example.com?subject=hi#f");
}

TEST(Parser, FileUrls) {
  const Resolution cases[] = {
      {"file:///C|/novels/a.txt", nullptr, "file:///C:/novels/a.txt"},
      {"file://localhost/etc/x", nullptr, "file:///etc/x"},
      {"file:c:\\dir\\x.txt", nullptr, "file:///c:/dir/x.txt"},
      {"..", "file:///C:/", "file:///C:/"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"file://server/share/x", nullptr, "file://server/share/x"},
  };
  for (const Resolution& c : cases) {
    std::optional<URL> base;
    if (c.base != nullptr) base = parse(c.base);
    const std::optional<URL> url = parse(c.input, base ? &*base : nullptr);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
  }
}

// Bytes that are not UTF-8 stand for U+FFFD, as they would in a string.
TEST(Parser, InvalidUtf8BecomesReplacementCharacters) {
  const std::optional<URL> url = parse(
      "http://h/a\xff"
      "b?\xc3#\xe4\xb8");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "http://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(parse("http://\xff.com/"));
}

TEST(Parser, SerializationIsStableForPathsThatLookLikeHosts) {
  const std::optional<URL> url = parse("web+demo:/.//not-a-host/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "web+demo:/.//not-a-host/");
  EXPECT_EQ(url->pathname(), "//not-a-host/");
  EXPECT_EQ(parse(url->href())->href(), url->href());
}

TEST(Parser, Origins) {
  const struct {
    const char* input;
    const char* origin;
  } cases[] = {
      {"https://h:443/x", "https://h"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"ftp://h/", "ftp://h"},
      {"file:///x", "null"},
      {"blob:https://h:8443/uuid", "https://h:8443"},
      {"blob:ftp://h/uuid", "null"},
      {"data:text/plain,x", "null"},
      {"sc://h/", "null"},
  };
  for (const auto& c : cases) {
    const std::optional<URL> url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
  }
}

}  // namespace
}  // namespace sornel::url
