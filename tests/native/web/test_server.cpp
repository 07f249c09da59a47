#include "test_server.h"

#include <cstdlib>
#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sornel::web::testing {

namespace {
// A proxy configured on the machine running the tests would swallow the
// requests to the local server; every test of this executable talks to it.
[[maybe_unused]] const bool proxies_cleared = [] {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    ::unsetenv(name);
  }
  // The returned value exists only so the lambda runs during static initialization, before any
  // test starts.
  return true;
}();
}  // namespace


namespace {

// ASCII case-insensitive comparison, so "HOST" equals "host" but "host " does not. Bytes are cast
// to unsigned char because tolower is undefined for negative values such as UTF-8 bytes.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Only the codes used here get their usual phrase. Any other code still forms a valid status line,
// with a filler phrase.
std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Whatever";
  }
}

// Builds the status line and the header lines but not the blank line that ends the head; callers
// append that final "\r\n".
std::string head(int status, const std::vector<std::string>& headers) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const auto& header : headers) text += header + "\r\n";
  return text;
}

// The name must be followed directly by a colon. "content-length: 5" matches "Content-Length",
// while "Content-Length-X: 1" and "Content-Length : 5" do not.
bool names_header(const std::vector<std::string>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const std::string& header) {
    return header.size() > name.size() && iequals(std::string_view(header).substr(0, name.size()), name) &&
           header[name.size()] == ':';
  });
}

}  // namespace

// With duplicate headers the first one wins. A missing header yields an empty string, so
// has_header is the way to tell empty from absent.
std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return {};
}

bool Request::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& pair) { return iequals(pair.first, name); });
}

bool Connection::respond(int status, std::string_view body, const std::vector<std::string>& headers) {
  std::vector<std::string> all = headers;
  // A length is computed only when the caller supplied neither Content-Length nor
  // Transfer-Encoding, so a header given by the caller goes out exactly as written.
  if (!names_header(headers, "Content-Length") && !names_header(headers, "Transfer-Encoding")) {
    all.push_back("Content-Length: " + std::to_string(body.size()));
  }
  // Every response closes its connection, which matches serve reading only one request per socket.
  all.push_back("Connection: close");
  return write(head(status, all) + "\r\n") && write(body);
}

// chunk_size must be nonzero or the loop never advances. A 10-byte body with chunk_size 4 goes out
// as chunks of 4, 4 and 2, then the "0" terminator; an empty body sends only the terminator.
bool Connection::respond_chunked(int status, std::string_view body, std::size_t chunk_size,
                                 const std::vector<std::string>& headers) {
  std::vector<std::string> all = headers;
  all.push_back("Transfer-Encoding: chunked");
  all.push_back("Connection: close");
  if (!write(head(status, all) + "\r\n")) return false;
  char size_line[32];
  for (std::size_t at = 0; at < body.size(); at += chunk_size) {
    auto chunk = body.substr(at, chunk_size);
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", chunk.size());
    if (!write(size_line) || !write(chunk) || !write("\r\n")) return false;
  }
  return write("0\r\n\r\n");
}

// ---------------------------------------------------------------------------
// TLS: a self-signed certificate for 127.0.0.1, made fresh for every server.

struct TestServer::Tls {
  SSL_CTX* context = nullptr;
  ~Tls() { SSL_CTX_free(context); }
};

namespace {

// Makes a P-256 key and a self-signed certificate whose serial is the process id, valid from an
// hour ago to a day ahead. The PEM text is returned through certificate_pem so a client can trust
// it.
std::unique_ptr<TestServer::Tls> make_tls(std::string& certificate_pem) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  if (!key || !certificate) throw std::runtime_error("cannot create a test key");
  // The version field counts from zero, so 2 means X.509 v3, which is required for the extensions
  // added below.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(::getpid()));
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  X509_set_issuer_name(certificate, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  // The same certificate is passed as issuer and subject because it signs itself.
  X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }
  X509_sign(certificate, key, EVP_sha256());

  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  // The memory BIO's data is not null-terminated and belongs to the BIO, so length bytes are
  // copied before BIO_free.
  long length = BIO_get_mem_data(bio, &data);
  certificate_pem.assign(data, static_cast<std::size_t>(length));
  BIO_free(bio);

  auto tls = std::make_unique<TestServer::Tls>();
  tls->context = SSL_CTX_new(TLS_server_method());
  if (!tls->context || SSL_CTX_use_certificate(tls->context, certificate) != 1 ||
      SSL_CTX_use_PrivateKey(tls->context, key) != 1) {
    throw std::runtime_error("cannot set up the test TLS context");
  }
  X509_free(certificate);
  EVP_PKEY_free(key);
  return tls;
}

// Owns the socket and the SSL object. Unless reset() was called, the destructor closes in order:
// TLS close_notify, then a half-close so the peer reads end of stream.
class SocketConnection : public Connection {
 public:
  SocketConnection(int socket, int stop_fd, SSL* ssl) : socket_(socket), stop_fd_(stop_fd), ssl_(ssl) {}
  ~SocketConnection() override {
    if (ssl_) {
      if (!reset_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    if (!reset_) ::shutdown(socket_, SHUT_WR);
    ::close(socket_);
  }

  // Loops until every byte is sent, and returns false on any error or zero-length write. SSL_write
  // takes an int length, so each call is capped at 1 MiB. MSG_NOSIGNAL keeps a closed peer from
  // raising SIGPIPE.
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      long written;
      if (ssl_) {
        written =
            SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
      } else {
        written = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      }
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  // Reads and discards incoming bytes. Returns true once the peer closes (hangup, error or recv of
  // 0), and false when the limit passes or the stop pipe fires. It reads the raw socket even on a
  // TLS connection.
  bool wait_for_close(std::chrono::milliseconds limit) override {
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      int ready = ::poll(fds, 2, static_cast<int>(left.count()));
      if (ready < 0) return false;
      // The peer's close first: it may arrive together with the stop signal.
      if (fds[0].revents & (POLLHUP | POLLERR)) return true;
      if (fds[0].revents & POLLIN) {
        long got = ::recv(socket_, buffer, sizeof buffer, 0);
        if (got <= 0) return true;
        continue;
      }
      if (fds[1].revents) return false;  // the server is stopping
    }
  }

  // Relays bytes both ways between the client and a loopback port. It stops when either side
  // closes or errors, after 10 seconds with no traffic, or on the stop signal. If the connect
  // fails, it returns without touching the client.
  void tunnel_to(std::uint16_t port) override {
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(upstream);
      return;
    }
    char buffer[1 << 14];
    for (;;) {
      pollfd fds[3] = {{socket_, POLLIN, 0}, {upstream, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      if (::poll(fds, 3, 10000) <= 0 || fds[2].revents) break;
      // One direction is served per poll round, and the client side goes first whenever it has any
      // event, including a hangup.
      int from = fds[0].revents ? socket_ : upstream;
      int to = from == socket_ ? upstream : socket_;
      long got = ::recv(from, buffer, sizeof buffer, 0);
      if (got <= 0 || ::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
    }
    ::close(upstream);
  }

  // A zero linger timeout makes close send RST instead of FIN. The flag also skips SSL_shutdown
  // and shutdown in the destructor, so nothing else is sent before the reset.
  void reset() override {
    linger option{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
    reset_ = true;
  }

 private:
  int socket_;
  int stop_fd_;
  SSL* ssl_;
  bool reset_ = false;
};

// Reads the request head; false when the peer sent none.
bool read_request(int socket, SSL* ssl, Request& request) {
  std::string data;
  char buffer[4096];
  // Anything after the blank line, such as a body, is read but then dropped.
  while (data.find("\r\n\r\n") == std::string::npos) {
    long got = ssl ? SSL_read(ssl, buffer, sizeof buffer) : ::recv(socket, buffer, sizeof buffer, 0);
    // The 1 MiB cap ends a head that never terminates.
    if (got <= 0 || data.size() > 1 << 20) return false;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  data.resize(data.find("\r\n\r\n"));
  std::size_t line_end = data.find("\r\n");
  std::string line = data.substr(0, line_end);
  // The request line is split at its first and last spaces, so "GET /a b HTTP/1.1" gives the
  // target "/a b". If both finds land on the same space, the line has only one space and is
  // rejected.
  std::size_t first = line.find(' '), second = line.rfind(' ');
  if (first == std::string::npos || second == first) return false;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
  // The last header line has no trailing CRLF because data was cut at the blank line; npos marks
  // it and ends the loop.
  while (line_end != std::string::npos) {
    std::size_t start = line_end + 2;
    line_end = data.find("\r\n", start);
    std::string header =
        data.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    std::size_t colon = header.find(':');
    if (colon == std::string::npos) continue;
    std::string value = header.substr(colon + 1);
    // Only leading spaces are trimmed; trailing ones stay in the value.
    value.erase(0, value.find_first_not_of(' '));
    request.headers.emplace_back(header.substr(0, colon), value);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

TestServer::TestServer(Handler handler, Mode mode) : handler_(std::move(handler)), mode_(mode) {
  ::signal(SIGPIPE, SIG_IGN);
  // The TLS context is built first, so certificate_pem_ is ready before any client can connect.
  if (mode_ == Mode::tls) tls_ = make_tls(certificate_pem_);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0) {
    throw std::runtime_error(std::string("test server cannot listen: ") + std::strerror(errno));
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("test server cannot make a pipe");
  // The thread starts last, after every field it reads has been set.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The byte written to the pipe is never drained, so the acceptor and every worker that polls the
// pipe all see it. The acceptor is joined first so no new workers appear, then the workers are
// swapped out under the lock and joined outside it.
TestServer::~TestServer() {
  (void)!::write(stop_pipe_[1], "x", 1);
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  ::close(listener_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

std::string TestServer::origin() const {
  return std::string(mode_ == Mode::tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<Request> TestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TestServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    ++connections_;
    std::lock_guard lock(mutex_);
    // workers_ is guarded by mutex_ because the destructor swaps it out from another thread.
    workers_.emplace_back([this, socket] { serve(socket); });
  }
}

void TestServer::serve(int socket) {
  SSL* ssl = nullptr;
  if (tls_) {
    ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, socket);
    if (SSL_accept(ssl) != 1) {  // the client refused our certificate, as it should without it
      // The temporary connection sends a reset, frees the SSL object and closes the socket.
      SocketConnection(socket, stop_pipe_[0], ssl).reset();
      return;
    }
  }
  SocketConnection connection(socket, stop_pipe_[0], ssl);
  Request request;
  if (!read_request(socket, ssl, request)) return;
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before the handler runs, so tests can see it even if the handler
    // stalls or never responds.
    requests_.push_back(request);
  }
  handler_(request, connection);
}

// ---------------------------------------------------------------------------

namespace {

// windowBits 15+16 selects the gzip wrapper. feed sets the next input and returns whether more
// follows; after its last call the stream is finished. The inner loop keeps draining while the
// output buffer comes back completely full.
std::string deflate_gzip(const std::function<bool(z_stream&)>& feed) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  char buffer[1 << 16];
  bool more = true;
  while (more) {
    more = feed(stream);
    int flush = more ? Z_NO_FLUSH : Z_FINISH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace

TestServer static_site(std::map<std::string, std::string> pages) {
  return TestServer([pages = std::move(pages)](const Request& request, Connection& connection) {
    auto found = pages.find(request.target);
    if (found == pages.end()) {
      connection.respond(404, "not here");
    } else {
      connection.respond(200, found->second);
    }
  });
}

// A single feed that returns false, so the whole input is compressed and finished in one pass.
std::string gzip(std::string_view data) {
  return deflate_gzip([&](z_stream& stream) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    return false;
  });
}

// Reuses one 1 MiB block of zeros. For a size of 2.5 MiB the feeds are 1 MiB, 1 MiB and 0.5 MiB,
// and only the last returns false. A size of 0 yields an empty gzip stream.
std::string gzip_of_zeros(std::size_t size) {
  static const std::string zeros(1 << 20, '\0');
  std::size_t left = size;
  return deflate_gzip([&](z_stream& stream) {
    std::size_t take = std::min(left, zeros.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(take);
    left -= take;
    return left > 0;
  });
}

// The output buffer is the encoder's maximum size plus a margin. It uses quality 5 and text mode,
// and the buffer is shrunk to the size the encoder reports.
std::string brotli(std::string_view data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 1024, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                        reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

}  // namespace sornel::web::testing
