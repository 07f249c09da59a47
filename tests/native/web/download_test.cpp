/*
 * Runs download_page and fetch_page against a local test server and checks what goes on the wire
 * and what comes back: address checks, fixed request headers, redirects, status handling, size
 * limits for declared, chunked, read-to-close and compressed bodies, damaged bodies, time limits,
 * TLS trust, charset handling and the retry report. Each case builds its own TestServer with a
 * handler that sees the parsed Request and writes through the Connection, and server.requests()
 * lists what arrived. Error messages are compared whole, so their prefixes and the address in
 * parentheses are part of what is checked.
 */
#include "web/download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "memory_peak.h"
#include "test_server.h"
#include "web/fetch.h"

namespace sornel::web {
namespace {

using testing::Connection;
using testing::Request;
using testing::TestServer;

// The message for any failure before a response head arrives: a fixed prefix and the address being
// requested, in parentheses.
std::string connect_error(const std::string& url) {
  return "网页连接失败：error sending request for url (" + url + ")";
}

TEST(DownloadPage, RefusesAddressesThatAreNotAbsoluteWebUrls) {
  struct Case {
    const char* address;
    const char* message;
  };
  // Addresses that do not parse get one message, and addresses that parse with a scheme other than
  // http or https get the other.
  const Case cases[] = {
      {"www.example.com/book/1.html", "网址格式不正确。"},
      {"", "网址格式不正确。"},
      {"http://", "网址格式不正确。"},
      {"http://exa mple.com/", "网址格式不正确。"},
      {"ftp://example.com/book.html", "仅支持 http 和 https 网页。"},
      {"file:///etc/passwd", "仅支持 http 和 https 网页。"},
      {"javascript:alert(1)", "仅支持 http 和 https 网页。"},
      {"mailto:someone@example.com", "仅支持 http 和 https 网页。"},
  };
  for (const Case& c : cases) {
    auto result = download_page(c.address);
    ASSERT_FALSE(result.ok()) << c.address;
    EXPECT_EQ(result.error(), c.message) << c.address;
  }
}

TEST(DownloadPage, SendsTheFixedHeadersOverHttp11AndReportsTheFinalAddress) {
  TestServer server([](const Request&, Connection& connection) { connection.respond(200, "<p>hi</p>"); });
  // Scheme and host in capitals, an empty path, surrounding spaces.
  const std::string address = "  HTTP://LOCALHOST:" + std::to_string(server.port()) + "  ";
  auto page = download_page(address);
  ASSERT_TRUE(page.ok()) << page.error();
  // The surrounding spaces are trimmed, scheme and host are lowercased and the empty path becomes
  // "/" before the request is sent.
  EXPECT_EQ(page->url.href(), "http://localhost:" + std::to_string(server.port()) + "/");
  EXPECT_EQ(page->text, "<p>hi</p>");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Request& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/");
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_EQ(
      request.header("User-Agent"),
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/131 Safari/537.36 Sornel/1.0");
  EXPECT_EQ(request.header("Accept"), "text/html,application/xhtml+xml");
  EXPECT_EQ(request.header("Accept-Encoding"), "gzip,br");
  // No request carries a Cookie header, even though no cookie was ever set here.
  EXPECT_FALSE(request.has_header("Cookie"));
}

TEST(DownloadPage, SendsPathAndQueryAsParsedAndNeverTheFragment) {
  TestServer server([](const Request&, Connection& connection) { connection.respond(200, "ok"); });
  auto page = download_page(server.url("/a/./b/../c%20d/章?x=1 2#part"));
  ASSERT_TRUE(page.ok()) << page.error();
  // The target has its dot segments removed and the space and the non-ASCII segment
  // percent-encoded, while the fragment stays only in the reported address.
  EXPECT_EQ(server.requests().at(0).target, "/a/c%20d/%E7%AB%A0?x=1%202");
  EXPECT_EQ(page->url.href(), server.url("/a/c%20d/%E7%AB%A0?x=1%202#part"));
}

// Each path "/hop/N" redirects to "/hop/N-1" with the status of the case; "/hop/0" is the page.
TEST(DownloadPage, FollowsRedirectsUpToTen) {
  TestServer server([](const Request& request, Connection& connection) {
    if (request.target.starts_with("/hop/")) {
      // Reads N from after the five characters of "/hop/".
      int left = std::stoi(request.target.substr(5));
      if (left == 0) {
        connection.respond(200, "arrived");
      } else {
        // Each hop uses statuses[left % 5]: /hop/10 answers 301, /hop/9 308, /hop/8 307, and so
        // on, so all five redirect statuses occur.
        static const int statuses[] = {301, 302, 303, 307, 308};
        // Relative, absolute and scheme-relative Location values alike.
        std::string next = left % 3 == 0 ? "/hop/" + std::to_string(left - 1)
                           : left % 3 == 1
                               ? "http://" + request.header("Host") + "/hop/" + std::to_string(left - 1)
                               : std::to_string(left - 1);
        // A bare "N-1" resolves against /hop/N to /hop/N-1, the same target as the other two
        // forms; the cookie offered on every hop must never come back in a request.
        connection.respond(statuses[left % 5], "moved",
                           {"Location: " + next, "Set-Cookie: session=1; Path=/"});
      }
    }
  });
  // Ten redirects are allowed: /hop/10 down to /hop/0 is ten redirects and one final response.
  auto ten = download_page(server.url("/hop/10"));
  ASSERT_TRUE(ten.ok()) << ten.error();
  EXPECT_EQ(ten->text, "arrived");
  EXPECT_EQ(ten->url.href(), server.url("/hop/0"));
  for (const Request& request : server.requests()) {
    EXPECT_FALSE(request.has_header("Cookie")) << request.target;
  }

  auto eleven = download_page(server.url("/hop/11"));
  ASSERT_FALSE(eleven.ok());
  // The address that answered with the redirect that would be the eleventh.
  EXPECT_EQ(eleven.error(), "网页连接失败：error following redirect for url (" + server.url("/hop/1") + ")");
}

TEST(DownloadPage, RedirectToAnotherSchemeFails) {
  TestServer server([](const Request&, Connection& connection) {
    connection.respond(302, "", {"Location: ftp://example.com/"});
  });
  auto page = download_page(server.url("/start"));
  ASSERT_FALSE(page.ok());
  // The error names the address that sent the redirect, not the ftp target.
  EXPECT_EQ(page.error(), "网页连接失败：error following redirect for url (" + server.url("/start") + ")");
}

TEST(DownloadPage, ResolvesTheFinalAddressForLinks) {
  TestServer server([](const Request& request, Connection& connection) {
    if (request.target == "/old/1.html") {
      connection.respond(301, "", {"Location: /book/7/2.html"});
    } else {
      connection.respond(200, "<a href='3.html'>下一页</a>");
    }
  });
  // fetch_page resolves the next-page link against the address after the redirect: 3.html against
  // /book/7/2.html gives /book/7/3.html, not /old/3.html.
  auto page = fetch_page(server.url("/old/1.html"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->url, server.url("/book/7/2.html"));
  EXPECT_EQ(page->next_page_url, server.url("/book/7/3.html"));
}

TEST(DownloadPage, StatusesOutsideTwoHundredsFailWithTheirReasonPhrase) {
  struct Case {
    int status;
    std::vector<std::string> headers;
    const char* message;  // nullptr: success
  };
  // Any 2xx status succeeds, even one with no reason phrase; other statuses fail with the code and
  // its reason phrase, or a placeholder for an unknown code. The Location headers on 300 and 304
  // are not followed, which the /elsewhere branch would reveal by succeeding.
  const std::vector<Case> cases = {
      {404, {}, "网页返回错误：404 Not Found"},
      {500, {}, "网页返回错误：500 Internal Server Error"},
      {403, {}, "网页返回错误：403 Forbidden"},
      {503, {}, "网页返回错误：503 Service Unavailable"},
      {599, {}, "网页返回错误：599 <unknown status code>"},
      {299, {}, nullptr},
      {201, {}, nullptr},
      {204, {}, nullptr},
      // Redirect statuses the client does not follow.
      {302, {}, "网页返回错误：302 Found"},
      {300, {"Location: /elsewhere"}, "网页返回错误：300 Multiple Choices"},
      {304, {"Location: /elsewhere"}, "网页返回错误：304 Not Modified"},
  };
  for (const Case& c : cases) {
    TestServer server([&](const Request& request, Connection& connection) {
      if (request.target == "/elsewhere") {
        connection.respond(200, "followed");
      } else {
        // 204 and 304 are sent without a body, since HTTP gives those statuses none.
        connection.respond(c.status, c.status == 204 || c.status == 304 ? "" : "body", c.headers);
      }
    });
    auto page = download_page(server.url("/page"));
    if (c.message) {
      ASSERT_FALSE(page.ok()) << c.status;
      EXPECT_EQ(page.error(), c.message);
    } else {
      EXPECT_TRUE(page.ok()) << c.status << ": " << page.error();
    }
  }
}

TEST(DownloadPage, InterimResponsesAreSkipped) {
  TestServer server([](const Request&, Connection& connection) {
    // A 103 response with its own headers comes first on the same connection; the client must read
    // past it to reach the 200.
    connection.write("HTTP/1.1 103 Early Hints\r\nLink: </x.css>\r\n\r\n");
    connection.respond(200, "page");
  });
  auto page = download_page(server.url("/"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->text, "page");
}

TEST(DownloadPage, DeclaredLengthAtTheLimitIsAccepted) {
  // Exactly kMaxBodySize bytes with a Content-Length is the largest accepted body.
  const std::string body(kMaxBodySize, 'a');
  TestServer server([&](const Request&, Connection& connection) { connection.respond(200, body); });
  auto page = download_page(server.url("/"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->text.size(), kMaxBodySize);
}

TEST(DownloadPage, DeclaredLengthAboveTheLimitIsRefusedBeforeTheBody) {
  std::atomic<bool> client_left_early{false};
  // Held in an optional so the server can be destroyed before client_left_early is read, which
  // joins the handler thread first.
  std::optional<TestServer> server;
  server.emplace([&](const Request&, Connection& connection) {
    // The declared length is one byte over 12 × 1024 × 1024, and the head ends without any body.
    connection.write("HTTP/1.1 200 OK\r\nContent-Length: 12582913\r\n\r\n");
    // No body is sent: a client that waited for it would run into its time limit instead.
    client_left_early = connection.wait_for_close(std::chrono::seconds(20));
  });
  DownloadOptions options;
  // With this long limit a timeout would take twenty seconds and give the connection message, so
  // the size message shows the refusal came from the header alone.
  options.time_limit = std::chrono::seconds(20);
  auto page = download_page(server->url("/"), options);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "网页内容过大，无法提取正文。");
  server.reset();  // joins the handler
  EXPECT_TRUE(client_left_early);
}

TEST(DownloadPage, BodiesWithoutADeclaredLengthAreStoppedAtTheLimit) {
  const std::string at_limit(kMaxBodySize, 'b');
  const std::string above_limit(kMaxBodySize + 1, 'b');
  struct Case {
    const char* name;
    std::function<void(Connection&)> send;
    bool accepted;
  };
  // The compressed cases send small bodies that expand past the limit, so the limit applies to
  // decoded bytes, not to what arrives on the wire; the accepted cases must yield exactly
  // kMaxBodySize bytes.
  const std::vector<Case> cases = {
      {"chunked at the limit", [&](Connection& c) { c.respond_chunked(200, at_limit, 1 << 16); }, true},
      {"chunked above the limit", [&](Connection& c) { c.respond_chunked(200, above_limit, 1 << 16); },
       false},
      {"read to close above the limit",
       [&](Connection& c) {
         // The body is written only if writing the head succeeded.
         c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") && c.write(above_limit);
       },
       false},
      {"gzip at the limit",
       [&](Connection& c) { c.respond(200, testing::gzip(at_limit), {"Content-Encoding: gzip"}); }, true},
      {"gzip above the limit",
       [&](Connection& c) { c.respond(200, testing::gzip(above_limit), {"Content-Encoding: gzip"}); }, false},
      {"br above the limit",
       [&](Connection& c) { c.respond(200, testing::brotli(above_limit), {"Content-Encoding: br"}); }, false},
      {"chunked gzip above the limit",
       [&](Connection& c) {
         // 4096-byte chunks of a gzip stream, so the stream is decoded across chunk boundaries.
         c.respond_chunked(200, testing::gzip(above_limit), 4096, {"Content-Encoding: gzip"});
       },
       false},
  };
  for (const Case& c : cases) {
    TestServer server([&](const Request&, Connection& connection) { c.send(connection); });
    auto page = download_page(server.url("/"));
    if (c.accepted) {
      ASSERT_TRUE(page.ok()) << c.name << ": " << page.error();
      EXPECT_EQ(page->text.size(), kMaxBodySize) << c.name;
    } else {
      ASSERT_FALSE(page.ok()) << c.name;
      EXPECT_EQ(page.error(), "网页内容过大，无法提取正文。") << c.name;
    }
  }
}

TEST(DownloadPage, CompressedBodiesAreDecoded) {
  const std::string html = "<title>章</title><p>正文 text</p>";
  struct Case {
    const char* coding;
    std::string body;
  };
  // Two gzip members back to back, which must decode to the whole html, not only to the first
  // member.
  const std::string two_members = testing::gzip("<title>章</title>") + testing::gzip("<p>正文 text</p>");
  const Case cases[] = {
      {"gzip", testing::gzip(html)},
      {"x-gzip", testing::gzip(html)},
      {"BR", testing::brotli(html)},
      {"identity", html},
      {"gzip", two_members},
      // Applied in the order listed, so removed last first.
      {"gzip, br", testing::brotli(testing::gzip(html))},
      {"br,gzip", testing::gzip(testing::brotli(html))},
  };
  for (const Case& c : cases) {
    TestServer server([&](const Request&, Connection& connection) {
      connection.respond(200, c.body, {std::string("Content-Encoding: ") + c.coding});
    });
    auto page = download_page(server.url("/"));
    ASSERT_TRUE(page.ok()) << c.coding << ": " << page.error();
    EXPECT_EQ(page->text, html) << c.coding;
  }
  // A chunked compressed body arrives in pieces that split the stream anywhere.
  TestServer chunked([&](const Request&, Connection& connection) {
    // Three-byte chunks split the gzip header and data at arbitrary points.
    connection.respond_chunked(200, testing::gzip(html), 3, {"Content-Encoding: gzip"});
  });
  auto page = download_page(chunked.url("/"));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->text, html);
}

TEST(DownloadPage, GzipBombIsStoppedWithBoundedMemory) {
  const std::size_t inflated = std::size_t{1} << 28;  // 256 MiB of zeros in about 256 KB
  const std::string bomb = testing::gzip_of_zeros(inflated);
  // Guards the premise of the test: under 1 MiB is sent, which inflates to 256 MiB.
  ASSERT_LT(bomb.size(), 1u << 20);
  TestServer server([&](const Request&, Connection& connection) {
    connection.respond(200, bomb, {"Content-Encoding: gzip"});
  });
  // reset_peak_memory reports whether the peak could be reset; VmHWM in the process status is the
  // resident-set high-water mark in KiB, so the difference bounds what the download added.
  const bool measured = sornel::testing::reset_peak_memory();
  const long before = sornel::testing::status_kib("VmHWM");
  auto page = download_page(server.url("/"));
  const long peak = sornel::testing::status_kib("VmHWM");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), "网页内容过大，无法提取正文。");
  // The skip comes after the error checks, so those still run where memory cannot be measured.
  if (!measured || before < 0) GTEST_SKIP() << "the peak memory of this process cannot be reset here";
  // The 12 MiB limit plus buffers (and a sanitizer's quarantine): far below what the body expands to.
  EXPECT_LT(peak - before, 128 * 1024);
}

TEST(DownloadPage, DamagedCompressedBodyFailsWhileReading) {
  std::string text;
  // i * 7919 % 10007 gives varied numbers, for example 7919 for i = 1 and 5831 for i = 2.
  for (int i = 0; i < 20000; ++i) text += std::to_string(i * 7919 % 10007) + " ";
  const std::string good = testing::gzip(text);
  std::string flipped = good;
  // One bit is flipped halfway through the gzip stream; the truncated copy stops at the same
  // point.
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string truncated = good.substr(0, good.size() / 2);
  // In "gzip, br" the brotli layer is intact and decodes, and the truncated gzip under it fails.
  const std::pair<const char*, std::string> cases[] = {
      {"gzip", flipped},
      {"gzip", truncated},
      {"br", testing::brotli(text).substr(0, 100)},
      {"gzip, br", testing::brotli(truncated)},
      {"gzip", "this is not gzip at all"},
      {"br", "\xff\xff\xff\xff not brotli"},
  };
  for (const auto& [coding, body] : cases) {
    TestServer server([&](const Request&, Connection& connection) {
      connection.respond(200, body, {std::string("Content-Encoding: ") + coding});
    });
    auto page = download_page(server.url("/"));
    ASSERT_FALSE(page.ok()) << coding << " " << body.size();
    // Every kind of damage, in either coding and at any layer, gives this one message.
    EXPECT_EQ(page.error(), "读取网页失败：error decoding response body") << coding << " " << body.size();
  }
}

TEST(DownloadPage, FailuresBeforeTheResponseAndWhileReadingTheBody) {
  DownloadOptions options;
  // The stalling cases end through this limit.
  options.time_limit = std::chrono::milliseconds(2500);
  struct Case {
    const char* name;
    std::function<void(Connection&)> behave;
    bool response_begun;
  };
  // response_begun separates failures before a complete head, which give the connection message
  // with the address, from failures after it, which give the body message; a stall or garbage
  // inside the head still counts as before.
  const std::vector<Case> cases = {
      {"stalls before answering", [](Connection& c) { c.stall(); }, false},
      {"stalls inside the head", [](Connection& c) { c.write("HTTP/1.1 200 OK\r\n") && (c.stall(), true); },
       false},
      {"closes without answering", [](Connection&) {}, false},
      {"resets without answering", [](Connection& c) { c.reset(); }, false},
      {"answers garbage", [](Connection& c) { c.write("SSH-2.0-OpenSSH\r\n\r\n"); }, false},
      {"stalls after the head",
       [](Connection& c) { c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n") && (c.stall(), true); },
       true},
      {"stalls in the body",
       [](Connection& c) {
         c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf") && (c.stall(), true);
       },
       true},
      {"stalls in a chunked body",
       [](Connection& c) {
         c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nhalf\r\n") && (c.stall(), true);
       },
       true},
      {"closes before the declared length",
       [](Connection& c) { c.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this"); }, true},
      {"resets in the body",
       [](Connection& c) {
         // Only 5000 of the 100000 declared bytes arrive before the reset.
         c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(5000, 'x'));
         c.reset();
       },
       true},
      {"ends a chunked body early",
       [](Connection& c) { c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort"); },
       true},
  };
  for (const Case& c : cases) {
    TestServer server([&](const Request&, Connection& connection) { c.behave(connection); });
    auto page = download_page(server.url("/slow"), options);
    ASSERT_FALSE(page.ok()) << c.name;
    EXPECT_EQ(page.error(), c.response_begun ? "读取网页失败：request or response body error"
                                             : connect_error(server.url("/slow")))
        << c.name;
  }
}

TEST(DownloadPage, TheTimeLimitCoversTheWholeRedirectChain) {
  DownloadOptions options;
  options.time_limit = std::chrono::milliseconds(2500);
  TestServer server([](const Request& request, Connection& connection) {
    if (request.target == "/first") {
      connection.respond(302, "", {"Location: /second"});
    } else {
      connection.stall();
    }
  });
  auto page = download_page(server.url("/first"), options);
  ASSERT_FALSE(page.ok());
  // The error names /second, the request that was running when the shared limit ran out.
  EXPECT_EQ(page.error(), connect_error(server.url("/second")));
}

TEST(DownloadPage, ConnectionRefused) {
  std::string url;
  {
    // The server is destroyed at the end of this block, so nothing listens on its port when the
    // download runs.
    TestServer server([](const Request&, Connection&) {});
    url = server.url("/gone");
  }  // nothing listens on that port any more
  auto page = download_page(url);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error(), connect_error(url));
}

TEST(DownloadPage, AnAddressInAMessageIsShortened) {
  std::string base;
  {
    TestServer server([](const Request&, Connection&) {});
    base = server.url("/");
  }
  const struct {
    std::size_t path_length;
    bool whole;
  } cases[] = {{10, true}, {200 - 30, true}, {1'000'000, false}};
  for (const auto& c : cases) {
    const std::string url = base + std::string(c.path_length, 'a');
    auto page = download_page(url);
    ASSERT_FALSE(page.ok());
    // The size check keeps the first two cases right even if the base is long enough to push them
    // past 200 characters.
    if (c.whole && url.size() <= 200) {
      EXPECT_EQ(page.error(), connect_error(url));
    } else {
      EXPECT_EQ(page.error(), connect_error(url.substr(0, 199) + "\u2026"));
    }
  }
}

TEST(DownloadPage, HttpsServerIsTrustedOnlyThroughTheBuiltInRoots) {
  TestServer server([](const Request&, Connection& connection) { connection.respond(200, "secret page"); },
                    TestServer::Mode::tls);
  // Without extra roots the server's own certificate is not trusted, and the refusal reads like
  // any other connection failure.
  auto refused = download_page(server.url("/"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), connect_error(server.url("/")));

  // The same server with its certificate trusted: the refusal was about trust.
  DownloadOptions options;
  // Adding the server's certificate as a root is the only change, and fetch_page takes the same
  // options.
  options.extra_root_certificates = server.certificate_pem();
  auto accepted = download_page(server.url("/"), options);
  ASSERT_TRUE(accepted.ok()) << accepted.error();
  EXPECT_EQ(accepted->text, "secret page");
  EXPECT_EQ(accepted->url.href(), server.url("/"));
  auto page = fetch_page(server.url("/"), options);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->url, server.url("/"));
}

TEST(DownloadPage, TheBodyIsDecodedByItsBytesAloneNeverByDeclaredCharsets) {
  // "第一章" in GBK, inside a page that claims UTF-8 twice.
  const std::string gbk = "<meta charset=\"utf-8\"><h1>\xB5\xDA\xD2\xBB\xD5\xC2</h1>";
  const std::string utf8 = "<meta charset=\"gbk\"><h1>第一章</h1>";
  struct Case {
    std::string body;
    const char* content_type;
    std::string text;
  };
  // In each case the header and the meta tag name the wrong charset, and the result follows the
  // bytes: the GBK body comes out as UTF-8, a UTF-8 body is kept, and a leading byte order mark is
  // removed.
  const Case cases[] = {
      {gbk, "Content-Type: text/html; charset=utf-8", "<meta charset=\"utf-8\"><h1>第一章</h1>"},
      {utf8, "Content-Type: text/html; charset=gbk", utf8},
      {"\xEF\xBB\xBF" + utf8, "Content-Type: text/html; charset=gbk", utf8},
  };
  for (const Case& c : cases) {
    TestServer server(
        [&](const Request&, Connection& connection) { connection.respond(200, c.body, {c.content_type}); });
    auto page = download_page(server.url("/"));
    ASSERT_TRUE(page.ok()) << page.error();
    EXPECT_EQ(page->text, c.text);
  }
}

TEST(DownloadPage, SeveralDownloadsAtOnceShareNothing) {
  TestServer server([](const Request& request, Connection& connection) {
    connection.respond(200, "<h1>" + request.target.substr(1) + "</h1>");
  });
  constexpr int kThreads = 8;
  std::vector<std::string> titles(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own element of titles, and all are joined before the results are
    // read, so no lock is needed.
    threads.emplace_back([&, i] {
      auto page = fetch_page(server.url("/" + std::to_string(i)));
      titles[i] = page.ok() ? page->title : page.error();
    });
  }
  for (auto& thread : threads) thread.join();
  // fetch_page takes the h1 as the title, so each thread must get its own number back.
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(titles[i], std::to_string(i));
}

// For callers that try again later: what the failure was, with the message unchanged.
TEST(DownloadPage, ReportsStatusRetryAfterAndBrokenConnections) {
  TestServer server([](const Request& request, Connection& connection) {
    if (request.target == "/busy") connection.respond(429, "", {"Retry-After: 7"});
    // The date lies in the past, so the reported wait is zero.
    if (request.target == "/down") connection.respond(503, "", {"Retry-After: Wed, 21 Oct 2015 07:28:00 GMT"});
    if (request.target == "/gone") connection.respond(404, "");
    if (request.target == "/ok") connection.respond(200, "<p>好</p>");
    if (request.target == "/cut") connection.reset();
  });
  const struct {
    const char* path;
    long status;
    std::optional<std::chrono::seconds> retry_after;
    bool connection_failed;
    const char* message_start;
  } cases[] = {
      {"/busy", 429, std::chrono::seconds(7), false, "网页返回错误：429"},
      {"/down", 503, std::chrono::seconds(0), false, "网页返回错误：503"},  // a date in the past: now
      {"/gone", 404, std::nullopt, false, "网页返回错误：404 Not Found"},
      {"/ok", 0, std::nullopt, false, nullptr},
      {"/cut", 0, std::nullopt, true, "网页连接失败："},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DownloadReport report;
    report.status = 999;  // each download starts the report afresh
    DownloadOptions options;
    options.report = &report;
    auto page = download_page(server.url(c.path), options);
    // A successful download leaves status at 0, not the 999 set above.
    EXPECT_EQ(report.status, c.status);
    EXPECT_EQ(report.retry_after, c.retry_after);
    EXPECT_EQ(report.connection_failed, c.connection_failed);
    if (c.message_start == nullptr) {
      EXPECT_TRUE(page.ok());
    } else {
      ASSERT_FALSE(page.ok());
      // rfind with position 0 matches only at the start, so this checks a prefix.
      EXPECT_EQ(page.error().rfind(c.message_start, 0), 0u) << page.error();
      EXPECT_EQ(page.error(), download_page(server.url(c.path)).error()) << "the same message without a report";
    }
  }
}

}  // namespace
}  // namespace sornel::web
