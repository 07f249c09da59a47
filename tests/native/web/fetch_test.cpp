/*
 * Runs fetch_catalog and fetch_page against local test servers. fetch_catalog reads the chapter
 * list of the given page. When that page links to a catalog at another address, it downloads that
 * one further page and keeps the longer list. Request counts on the servers show which pages were
 * fetched. fetch_page tests cover empty and non-HTML bodies, error messages, and proxies taken
 * from environment variables, including HTTPS tunnelled through CONNECT.
 */
#include "web/fetch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "test_server.h"

namespace sornel::web {
namespace {

using testing::Connection;
using testing::Request;
using testing::static_site;
using testing::TestServer;

// The titles take the chapter form that the catalog counts, linking to /book/first.html onward.
std::string chapter_links(int first, int count) {
  std::string html;
  for (int i = first; i < first + count; ++i) {
    html +=
        "<li><a href='/book/" + std::to_string(i) + ".html'>第" + std::to_string(i) + "章 名" + "</a></li>\n";
  }
  return html;
}


TEST(FetchCatalog, FollowsTheCatalogLinkWhenItListsMore) {
  TestServer server = static_site({
      {"/book/30.html",
       "<title>第30章</title><h1>第30章 名</h1>" + chapter_links(19, 12) + "<a href='/book/'>章节目录</a>"},
      {"/book/", "<title>书 - 站</title><h1>书名</h1>" + chapter_links(1, 500)},
  });
  // The chapter page lists 12 chapters, and its catalog link leads to /book/ with 500. The result
  // therefore takes that page's list, address and h1 title.
  auto catalog = fetch_catalog(server.url("/book/30.html"));
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  EXPECT_EQ(catalog->title, "书名");
  EXPECT_EQ(catalog->url, server.url("/book/"));
  ASSERT_EQ(catalog->chapters.size(), 500u);
  EXPECT_EQ(catalog->chapters.front().title, "第1章 名");
  EXPECT_EQ(catalog->chapters.front().url, server.url("/book/1.html"));
  EXPECT_EQ(catalog->chapters.back().url, server.url("/book/500.html"));
}

TEST(FetchCatalog, TheLongerListWinsAndTiesKeepTheFirst) {
  struct Case {
    const char* name;
    int first_count;
    int second_count;
    bool second_wins;
  };
  // The linked page replaces the first only with strictly more chapters; an empty first list loses
  // to one chapter.
  const Case cases[] = {
      {"book page has fewer", 40, 10, false},
      {"book page has more", 40, 41, true},
      {"equal", 40, 40, false},
      {"first page has none", 0, 1, true},
  };
  for (const Case& c : cases) {
    TestServer server = static_site({
        {"/book/", "<h1>目录页</h1>" + chapter_links(1, c.first_count) + "<a href='/info/'>返回书页</a>"},
        {"/info/", "<h1>书页</h1>" + chapter_links(1000, c.second_count)},
    });
    auto catalog = fetch_catalog(server.url("/book/"));
    ASSERT_TRUE(catalog.ok()) << c.name << ": " << catalog.error();
    EXPECT_EQ(catalog->title, c.second_wins ? "书页" : "目录页") << c.name;
    EXPECT_EQ(catalog->url, server.url(c.second_wins ? "/info/" : "/book/")) << c.name;
    EXPECT_EQ(catalog->chapters.size(),
              static_cast<std::size_t>(c.second_wins ? c.second_count : c.first_count))
        << c.name;
  }
}

TEST(FetchCatalog, AFailedSecondDownloadFallsBackSilently) {
  TestServer server = static_site({
      {"/book/30.html", "<h1>第30章</h1>" + chapter_links(19, 12) + "<a href='/missing/'>目录</a>"},
  });
  auto catalog = fetch_catalog(server.url("/book/30.html"));
  ASSERT_TRUE(catalog.ok()) << catalog.error();
  // The 404 from /missing/ is not reported, and the first page's 12 chapters stand. The log shows
  // that the second download was tried.
  EXPECT_EQ(catalog->url, server.url("/book/30.html"));
  EXPECT_EQ(catalog->chapters.size(), 12u);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(FetchCatalog, OnlyOneFurtherPageAndNeverThePageItself) {
  TestServer server = static_site({
      // Its catalog link names its own final address (after a redirect-free fetch).
      {"/self/", "<h1>自己</h1>" + chapter_links(1, 3) + "<a href='/self/'>目录</a>"},
      {"/a/", "<h1>A</h1>" + chapter_links(1, 3) + "<a href='/b/'>目录</a>"},
      {"/b/", "<h1>B</h1>" + chapter_links(1, 4) + "<a href='/c/'>目录</a>"},
      {"/c/", "<h1>C</h1>" + chapter_links(1, 5)},
  });
  auto self = fetch_catalog(server.url("/self/"));
  ASSERT_TRUE(self.ok()) << self.error();
  EXPECT_EQ(self->title, "自己");
  // A catalog link to the page's own address is not downloaded again.
  EXPECT_EQ(server.requests().size(), 1u);

  auto chain = fetch_catalog(server.url("/a/"));
  ASSERT_TRUE(chain.ok()) << chain.error();
  EXPECT_EQ(chain->title, "B");  // /c/ is never fetched
  // The request log keeps counting across calls. /a/ and /b/ add two requests, and the link on /b/
  // is not followed.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(FetchCatalog, TheFirstDownloadsFailureIsReported) {
  // A site with no pages answers every path with 404, and that status line appears in the error.
  TestServer server = static_site({});
  auto catalog = fetch_catalog(server.url("/book/"));
  ASSERT_FALSE(catalog.ok());
  EXPECT_EQ(catalog.error(), "网页返回错误：404 Not Found");
  EXPECT_EQ(fetch_catalog("not a url").error(), "网址格式不正确。");
  EXPECT_EQ(fetch_page("ftp://example.com/").error(), "仅支持 http 和 https 网页。");
}

TEST(FetchPage, EmptyAndNonHtmlBodiesGiveAnEmptyPage) {
  // The explicit length keeps the bytes after the first embedded NUL.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89",
                        33);
  TestServer server([&](const Request& request, Connection& connection) {
    if (request.target == "/empty") {
      connection.respond(200, "");
    } else {
      connection.respond(200, png, {"Content-Type: image/png"});
    }
  });
  auto empty = fetch_page(server.url("/empty"));
  ASSERT_TRUE(empty.ok()) << empty.error();
  // An empty body yields only the default title, address and host.
  WebPage expected;
  expected.title = "网页正文";
  expected.url = server.url("/empty");
  expected.host = "127.0.0.1";
  EXPECT_EQ(*empty, expected);

  // The Content-Type is never looked at: the bytes are decoded and parsed like any page.
  auto image = fetch_page(server.url("/image.png"));
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->title, "网页正文");
  EXPECT_EQ(image->url, server.url("/image.png"));
  EXPECT_EQ(image->next_page_url, "");
}

TEST(FetchPage, UsesTheProxyFromUpperCaseHttpProxyUnlessNoProxyExcludesTheHost) {
  TestServer proxy([](const Request& request, Connection& connection) {
    connection.respond(200, "<h1>via proxy " + request.target + "</h1>");
  });
  TestServer direct(
      [](const Request&, Connection& connection) { connection.respond(200, "<h1>direct</h1>"); });
  ::setenv("HTTP_PROXY", proxy.origin().c_str(), 1);

  // The .invalid host is never resolved: the proxy gets the request, and its reply echoes the
  // absolute-form target.
  auto proxied = fetch_page("http://novel.invalid/book/1.html");
  ASSERT_TRUE(proxied.ok()) << proxied.error();
  EXPECT_EQ(proxied->title, "via proxy http://novel.invalid/book/1.html");
  EXPECT_EQ(proxied->url, "http://novel.invalid/book/1.html");

  ::setenv("NO_PROXY", "127.0.0.1", 1);
  auto bypassed = fetch_page(direct.url("/"));
  ::unsetenv("NO_PROXY");
  ::unsetenv("HTTP_PROXY");
  // Both variables are unset before any assertion, so a failing check cannot leave them set for
  // later tests.
  ASSERT_TRUE(bypassed.ok()) << bypassed.error();
  EXPECT_EQ(bypassed->title, "direct");
  // The proxy saw only the first fetch; the NO_PROXY match sent the second directly.
  EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST(FetchPage, HttpsThroughAProxyReportsThePagesOwnResponse) {
  TestServer site(
      [](const Request& request, Connection& connection) {
        if (request.target == "/page") {
          // A gzip body checks content decoding through the tunnel.
          connection.respond(200, testing::gzip("<h1>经代理</h1>"), {"Content-Encoding: gzip"});
        } else {
          connection.respond(404, "");
        }
      },
      TestServer::Mode::tls);
  TestServer proxy([&](const Request& request, Connection& connection) {
    // Only CONNECT is answered; bytes are then relayed to the TLS site, so its own status and body
    // reach the client.
    if (request.method != "CONNECT") return;
    connection.write("HTTP/1.1 200 Connection established\r\n\r\n");
    connection.tunnel_to(site.port());
  });
  DownloadOptions options;
  // Trusting the test server's certificate lets the TLS handshake succeed inside the tunnel. The
  // lower-case https_proxy name is used here.
  options.extra_root_certificates = site.certificate_pem();
  ::setenv("https_proxy", proxy.origin().c_str(), 1);
  auto page = fetch_page(site.url("/page"), options);
  auto missing = fetch_page(site.url("/missing"), options);
  ::unsetenv("https_proxy");

  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->title, "经代理");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "网页返回错误：404 Not Found");
  ASSERT_EQ(proxy.requests().size(), 2u);
  // Each fetch opens its own tunnel, and each CONNECT names the site's host and port.
  EXPECT_EQ(proxy.requests()[0].target, "127.0.0.1:" + std::to_string(site.port()));
}

}  // namespace
}  // namespace sornel::web
