/*
 * Checks that a Resolver built once for a base URL gives, for each link, exactly the href that the
 * full parser gives when it parses the same input against that base, and fails wherever the parser
 * fails. Each distinct base is parsed once and kept in a map next to its Resolver, so later rows
 * with the same base reuse that resolver in table order. Every row runs both paths and compares
 * each with the expected string, so the expectations are themselves checked against the parser.
 */
#include "url/resolver.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "url/url.h"

namespace sornel::url {
namespace {

// One row: base and input go to both the parser and the resolver, and href is the serialization
// both must give.
struct Case {
  const char* base;
  const char* input;
  const char* href;  // nullptr: failure
};

// Links a page may hold, where copying the input through and the full parser
// part ways if one of them gets a rule wrong: dot segments (also encoded),
// bytes that need encoding in one component but not another, hosts that need
// the host parser, schemes that change the state path, bases with
// credentials, ports and queries. One resolver serves each base, in the
// table's order, so a remembered host must not leak into the next link.
TEST(Resolver, GivesTheHrefOfTheFullParser) {
  // Its path ends in a file name, so a relative input replaces 345.html; for example
  // "../../../../x" starts from /b/12/, the first two steps pop 12 and b, and the rest stop at the
  // root, giving /x.
  const char* page = "https://book.example.com/b/12/345.html";
  const char* query = "https://h.com/a/b?x=1#f";
  const char* dir = "http://h/x/y/";
  // Carries credentials, a non-default port, a query and a fragment: relative paths keep the first
  // three, an empty input drops only the fragment, and a scheme-relative input drops all of them.
  const char* full = "https://u:p@h.com:8443/a/b/?q=1#f";
  const Case cases[] = {
      {page, "346.html", "https://book.example.com/b/12/346.html"},
      {page, "./346.html", "https://book.example.com/b/12/346.html"},
      {page, "../13/", "https://book.example.com/b/13/"},
      {page, "../../../../x", "https://book.example.com/x"},
      {page, "/", "https://book.example.com/"},
      {page, "/a//b/", "https://book.example.com/a//b/"},
      {page, "  346.html\n", "https://book.example.com/b/12/346.html"},
      {page, "3\t46\n.html", "https://book.example.com/b/12/346.html"},
      {page, "346. html", "https://book.example.com/b/12/346.%20html"},
      {page, "\\book\\4.html", "https://book.example.com/book/4.html"},
      {page, "第2章.html", "https://book.example.com/b/12/%E7%AC%AC2%E7%AB%A0.html"},
      {page, "a b", "https://book.example.com/b/12/a%20b"},
      {page, "{x}^`|", "https://book.example.com/b/12/%7Bx%7D%5E%60|"},
      {page, "1:2", "https://book.example.com/b/12/1:2"},
      {page, "a:b", "a:b"},
      {page, "javascript:void(0)", "javascript:void(0)"},
      {page, "mailto:a@b.c", "mailto:a@b.c"},
      {page, "file:///x", "file:///x"},
      {page, "ws://h/x", "ws://h/x"},
      {page, "https:346.html", "https://book.example.com/b/12/346.html"},
      {page, "http:foo", "http://foo/"},
      {page, "HTTP://Other.Example.COM", "http://other.example.com/"},
      {page, "//CDN.Example.NET/x?y#z", "https://cdn.example.net/x?y#z"},
      {page, "//cdn.example.net", "https://cdn.example.net/"},
      {page, "//cdn.example.net?q", "https://cdn.example.net/?q"},
      {page, "//cdn.example.net#f", "https://cdn.example.net/#f"},
      {page, "//book.example.com/c/../d", "https://book.example.com/d"},
      {page, "//user@h2.com/", "https://user@h2.com/"},
      {page, "//h2.com:443/", "https://h2.com/"},
      {page, "//h2.com:8080/x", "https://h2.com:8080/x"},
      {page, "//0x7f.1/", "https://127.0.0.1/"},
      {page, "//127.0.0.1/x", "https://127.0.0.1/x"},
      {page, "//[::1]/", "https://[::1]/"},
      {page, "//xn--fiqs8s/", "https://xn--fiqs8s/"},
      {page, "//%41.com/", "https://a.com/"},
      {page, "///x.com/y", "https://x.com/y"},
      {page, "//ex ample.com/", nullptr},
      {page, "//a^b.com/", nullptr},
      {page, "//", nullptr},
      {page, "https://", nullptr},
      {query, "", "https://h.com/a/b?x=1"},
      {query, "#top", "https://h.com/a/b?x=1#top"},
      {query, "#", "https://h.com/a/b?x=1#"},
      {query, "#a b`", "https://h.com/a/b?x=1#a%20b%60"},
      {query, "?", "https://h.com/a/b?"},
      {query, "?p=2#c", "https://h.com/a/b?p=2#c"},
      {query, "?q='x'`{}", "https://h.com/a/b?q=%27x%27`{}"},
      {query, "?a#b#c", "https://h.com/a/b?a#b#c"},
      {query, "a/..", "https://h.com/a/"},
      {query, "a/.", "https://h.com/a/a/"},
      {query, "..", "https://h.com/"},
      {dir, "%2e%2E/z", "http://h/x/z"},
      {dir, ".%2E", "http://h/x/"},
      {dir, "a/%2e/b", "http://h/x/y/a/b"},
      {dir, "%2e?q", "http://h/x/y/?q"},
      {dir, "..#f", "http://h/x/#f"},
      {dir, "%zz%", "http://h/x/y/%zz%"},
      {full, "c", "https://u:p@h.com:8443/a/b/c"},
      {full, "/c", "https://u:p@h.com:8443/c"},
      {full, "", "https://u:p@h.com:8443/a/b/?q=1"},
      {full, "//x.com/", "https://x.com/"},
      {full, "//x.com:8443/", "https://x.com:8443/"},
      {"http://h", "x", "http://h/x"},
      {"http://h", "", "http://h/"},
      {"http://[::1]:81/a/", "b", "http://[::1]:81/a/b"},
      {"http://H%41.com/a", "b", "http://ha.com/b"},
      {"https://a.b.c./d/e/f?g=h", "..", "https://a.b.c./d/"},
      {"web+demo://h/a/b", "c", "web+demo://h/a/c"},
      {"web+demo:/.//x/y", "z", "web+demo:/.//x/z"},
      {"file:///C:/a/b", "..", "file:///C:/"},
      {"file:///C:/a/b", "//h/x", "file://h/x"},
      {"mailto:x@y", "#f", "mailto:x@y#f"},
      {"mailto:x@y", "z", nullptr},
  };
  // The base lives in the map node beside its resolver; std::map does not move nodes on later
  // insertions, so the URL the resolver was built from stays at one address for the whole loop.
  struct Resolving {
    URL base;
    std::unique_ptr<Resolver> resolver;
  };
  std::map<std::string, Resolving> resolvers;
  for (const Case& c : cases) {
    // try_emplace turns the pointer into a std::string key; added is true only for the first row
    // with that base, and later rows get the existing entry.
    auto [it, added] = resolvers.try_emplace(c.base);
    if (added) {
      std::optional<URL> base = parse(c.base);
      // A base that does not parse ends the test, since no row after it could be checked.
      ASSERT_TRUE(base) << c.base;
      it->second.base = std::move(*base);
      it->second.resolver = std::make_unique<Resolver>(it->second.base);
    }
    const URL& base = it->second.base;
    const std::optional<URL> parsed = parse(c.input, &base);
    // The resolver takes only the input; its base came with its construction.
    const std::optional<std::string> href = it->second.resolver->href(c.input);
    if (c.href == nullptr) {
      EXPECT_FALSE(parsed) << c.input;
      // gtest streams the message only when the expectation fails, that is when href holds a
      // value, so *href is never read on an empty optional.
      EXPECT_FALSE(href) << c.input << " against " << c.base << " gave " << *href;
    } else {
      ASSERT_TRUE(parsed) << c.input;
      EXPECT_EQ(parsed->href(), c.href) << c.input << " against " << c.base;
      // value_or turns a resolver failure into a visible mismatch with the expected href instead
      // of an access to an empty optional.
      EXPECT_EQ(href.value_or("(failure)"), c.href) << c.input << " against " << c.base;
    }
  }
}

}  // namespace
}  // namespace sornel::url
