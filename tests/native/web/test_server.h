#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the download tests, plain or with
// TLS under a certificate made at run time. Every connection gets its own
// thread and carries one request; the handler writes whatever bytes it likes,
// so it can misbehave on purpose (lie about lengths, stall, reset).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sornel::web::testing {

struct Request {
  std::string method;
  std::string target;   // as sent: "/path?q" or, to a proxy, "http://host/path"
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (ASCII case ignored), or "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // False once the peer is gone.
  virtual bool write(std::string_view bytes) = 0;
  // Waits until the peer closes the connection (true) or `limit` passes or
  // the server stops (false). Data the peer sends meanwhile is discarded.
  virtual bool wait_for_close(std::chrono::milliseconds limit) = 0;
  // Ends the connection with a TCP reset instead of an orderly close.
  virtual void reset() = 0;
  // As an HTTP proxy after answering CONNECT: relays bytes both ways between
  // the client and 127.0.0.1:`port` until either side closes. Plain servers only.
  virtual void tunnel_to(std::uint16_t port) = 0;

  // A complete response with Content-Length (unless `headers` names a
  // Content-Length or Transfer-Encoding of its own) and "Connection: close".
  bool respond(int status, std::string_view body, const std::vector<std::string>& headers = {});
  // A chunked response cut into chunks of `chunk_size` bytes.
  bool respond_chunked(int status, std::string_view body, std::size_t chunk_size,
                       const std::vector<std::string>& headers = {});
  // Holds the connection open without answering until the client gives up.
  void stall() { wait_for_close(std::chrono::minutes(1)); }
};

using Handler = std::function<void(const Request&, Connection&)>;

class TestServer {
 public:
  enum class Mode { plain, tls };

  explicit TestServer(Handler handler, Mode mode = Mode::plain);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string origin() const;
  std::string url(std::string_view path) const { return origin() + std::string(path); }
  // The PEM certificate a TLS server presents (self-signed, for 127.0.0.1).
  const std::string& certificate_pem() const { return certificate_pem_; }

  // Requests received so far, in arrival order.
  std::vector<Request> requests() const;
  std::size_t connection_count() const { return connections_.load(); }

  struct Tls;

 private:
  void accept_loop();
  void serve(int socket);

  Handler handler_;
  Mode mode_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::string certificate_pem_;
  std::unique_ptr<Tls> tls_;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<Request> requests_;
  std::atomic<std::size_t> connections_{0};
};

// A site of fixed pages (path -> body); other paths answer 404.
TestServer static_site(std::map<std::string, std::string> pages);

// Response bodies in the content codings the client announces.
std::string gzip(std::string_view data);
std::string brotli(std::string_view data);
// A gzip stream of `size` zero bytes, made without holding them in memory.
std::string gzip_of_zeros(std::size_t size);

}  // namespace sornel::web::testing
