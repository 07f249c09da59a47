// download_page over loopback (a 200 KB and a 12 MiB page) beside, in the
// same run, the `curl` command fetching the same URL and a bare libcurl
// transfer with default settings. The server is a small one in this program.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "collecting_reporter.h"
#include "web/download.h"

// Declared for posix_spawnp, so the curl child gets this process's environment, including the PATH
// it searches.
extern char** environ;

namespace {

// Answers every request on 127.0.0.1 with the body its path names ("/small" or "/large").
class LoopbackServer {
 public:
  // Builds both bodies from one paragraph. small_ grows until it is at least 200 KiB; large_ stops
  // before one more paragraph would pass sornel::web::kMaxBodySize. The listener binds port 0 so
  // the kernel picks a free port, which getsockname reads back. The serving thread starts last,
  // once listener_ and port_ are set.
  LoopbackServer() {
    std::string paragraph = "\u3000\u3000";
    for (int i = 0; i < 40; ++i) paragraph += "夜雨";
    paragraph += "<br />\n";
    while (small_.size() < 200 * 1024) small_ += paragraph;
    while (large_.size() + paragraph.size() <= web_max()) large_ += paragraph;

    // SOCK_CLOEXEC keeps the listening socket out of the spawned curl processes.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The thread polls with a 100 ms timeout, so it sees stop_ within about that long. The socket is
  // closed only after join, so the thread never polls a closed descriptor.
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Any path other than "/small" counts as the large page, just as serve answers it.
  std::size_t size(const char* path) const {
    return std::string(path) == "/small" ? small_.size() : large_.size();
  }

 private:
  static std::size_t web_max() { return sornel::web::kMaxBodySize; }

  // Serves one connection at a time. It reads up to the blank line that ends the headers, picks
  // the body by the request line, and sends headers and body. It then shuts down the write side,
  // marking the end of the response, and closes. Any request not starting with "GET /small" gets
  // the large body.
  void serve() {
    while (!stop_) {
      pollfd fd{listener_, POLLIN, 0};
      // Timeouts and poll errors loop back to check stop_.
      if (::poll(&fd, 1, 100) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      // Stops at the end of the headers, or when the peer closes or errors. Any request body is
      // ignored.
      while (request.find("\r\n\r\n") == std::string::npos) {
        long got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string& body = request.find("GET /small") == 0 ? small_ : large_;
      std::string head =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n";
      ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
      // send may write only part of the buffer, so the loop advances by what was sent.
      // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
      for (std::size_t at = 0; at < body.size();) {
        long sent = ::send(client, body.data() + at, body.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += static_cast<std::size_t>(sent);
      }
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  std::string small_, large_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  // Atomic because the main thread sets it while the serving thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Created on first call and destroyed at exit. main calls it before any run, so the server's
// startup is never timed.
LoopbackServer& server() {
  static LoopbackServer s;
  return s;
}

// Bytes processed is iterations times the body size, so the report reads as throughput.
void run_download_page(benchmark::State& state, const char* path) {
  const std::string url = server().url(path);
  for (auto _ : state) {
    auto page = sornel::web::download_page(url);
    if (!page) state.SkipWithError(page.error().c_str());
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * server().size(path)));
}

// libcurl write callback. Returning the full size*count accepts every byte; any other value makes
// curl abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A new easy handle per iteration, so connection setup and teardown are timed, as they are for
// each curl command.
void run_bare_libcurl(benchmark::State& state, const char* path) {
  const std::string url = server().url(path);
  for (auto _ : state) {
    std::string body;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * server().size(path)));
}

// argv is built once, outside the loop, and url must outlive it. -s silences progress output and
// -o /dev/null discards the body.
void run_curl_command(benchmark::State& state, const char* path) {
  const std::string url = server().url(path);
  char* argv[] = {const_cast<char*>("curl"),      const_cast<char*>("-s"),        const_cast<char*>("-o"),
                  const_cast<char*>("/dev/null"), const_cast<char*>(url.c_str()), nullptr};
  for (auto _ : state) {
    pid_t child = 0;
    // A spawn failure skips the benchmark and returns before bytes are recorded. The child's exit
    // status is not examined.
    if (posix_spawnp(&child, "curl", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("the curl command is not installed");
      return;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * server().size(path)));
}

void download_page_200k(benchmark::State& s) { run_download_page(s, "/small"); }
void bare_libcurl_200k(benchmark::State& s) { run_bare_libcurl(s, "/small"); }
void curl_command_200k(benchmark::State& s) { run_curl_command(s, "/small"); }
void download_page_12m(benchmark::State& s) { run_download_page(s, "/large"); }
void bare_libcurl_12m(benchmark::State& s) { run_bare_libcurl(s, "/large"); }
void curl_command_12m(benchmark::State& s) { run_curl_command(s, "/large"); }

// Wall-clock time: the curl command's work happens in a child process.
BENCHMARK(download_page_200k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_libcurl_200k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(curl_command_200k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(download_page_12m)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bare_libcurl_12m)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(curl_command_12m)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace

// curl_global_init runs before any easy handle is made, and server() starts the server before the
// first timed run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  server();
  sornel::bench::CollectingReporter reporter(sornel::bench::CollectingReporter::Clock::Wall);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.seconds;
  // Keys carry "/real_time" because UseRealTime runs are reported under that suffix. A run missing
  // from the results, such as one filtered out, yields 0.0. For example, 20 ms for the curl
  // command over 10 ms for download_page prints x2.00.
  const auto ratio = [&](std::string a, std::string b) {
    a += "/real_time";
    b += "/real_time";
    return t.count(a) && t.count(b) ? t.at(a) / t.at(b) : 0.0;
  };
  std::printf(
      "\nSummary, from wall-clock time (x = reference time / download_page time; above 1: we are faster)\n");
  std::printf("  200 KB: x%.2f the curl command, x%.2f a bare libcurl transfer\n",
              ratio("curl_command_200k", "download_page_200k"),
              ratio("bare_libcurl_200k", "download_page_200k"));
  std::printf("  12 MiB: x%.2f the curl command, x%.2f a bare libcurl transfer\n",
              ratio("curl_command_12m", "download_page_12m"), ratio("bare_libcurl_12m", "download_page_12m"));
  benchmark::Shutdown();
  return 0;
}
