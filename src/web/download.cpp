#include "web/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <memory>
#include <optional>

#include "text/ascii.h"
#include "text/decode.h"
#include "text/unicode.h"
#include "web/content_coding.h"
#include "web/http_status.h"
#include "web/proxy.h"
#include "web/root_certificates.h"

namespace sornel::web {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

bool curl_ready() {
  // Thread-safe once: the first download may run on any worker thread.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim_ows(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() &&
         (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n')) {
    value.remove_suffix(1);
  }
  return value;
}

// Why a transfer of one hop stopped early, decided by our own callbacks.
enum class Stop { none, redirect, bad_status, declared_too_large, body_too_large, damaged_coding };

// One request/response exchange (one hop of a redirect chain).
struct Exchange {
  // The head of the response being received; interim 1xx heads are skipped.
  bool in_head = false;
  long status = 0;
  std::optional<std::string> location;
  std::optional<std::string> retry_after;
  std::optional<unsigned long long> content_length;
  bool chunked = false;
  std::string content_encoding;
  bool head_complete = false;  // the final (non-1xx) head has arrived: the response has begun

  Stop stop = Stop::none;
  std::string body;
  std::unique_ptr<ContentDecoder> decoder;

  // Returns false to abort the transfer.
  bool on_head_complete() {
    head_complete = true;
    if (is_followed_redirect(status) && location) {
      stop = Stop::redirect;  // its body is of no use
      return false;
    }
    if (status < 200 || status > 299) {
      stop = Stop::bad_status;
      return false;
    }
    if (content_length && !chunked) {
      if (*content_length > kMaxBodySize) {
        stop = Stop::declared_too_large;
        return false;
      }
      body.reserve(static_cast<std::size_t>(*content_length));
    }
    decoder = ContentDecoder::for_content_encoding(content_encoding, [this](std::string_view data) {
      if (data.size() > kMaxBodySize - body.size()) return false;
      body.append(data);
      return true;
    });
    return true;
  }

  bool on_header_line(std::string_view line) {
    if (head_complete) return true;  // trailers
    if (!in_head) {
      // Status line: "HTTP/1.1 404 Not Found".
      in_head = true;
      status = 0;
      location.reset();
      retry_after.reset();
      content_length.reset();
      chunked = false;
      content_encoding.clear();
      auto space = line.find(' ');
      if (space != std::string_view::npos) {
        auto code = line.substr(space + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), status);
      }
      return true;
    }
    if (trim_ows(line).empty()) {
      in_head = false;
      if (status >= 100 && status < 200) return true;
      return on_head_complete();
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    auto name = line.substr(0, colon);
    auto value = trim_ows(line.substr(colon + 1));
    if (text::equals_ascii_case_insensitive(name, "location")) {
      location = std::string(value);
    } else if (text::equals_ascii_case_insensitive(name, "retry-after")) {
      retry_after = std::string(value);
    } else if (text::equals_ascii_case_insensitive(name, "content-length")) {
      unsigned long long length = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error == std::errc() && end == value.data() + value.size()) content_length = length;
    } else if (text::equals_ascii_case_insensitive(name, "transfer-encoding")) {
      chunked = true;
    } else if (text::equals_ascii_case_insensitive(name, "content-encoding")) {
      if (!content_encoding.empty()) content_encoding += ',';
      content_encoding += value;
    }
    return true;
  }

  bool on_body(std::string_view data) {
    if (!decoder) return false;  // a body without a head
    return settle(decoder->write(data));
  }

  // The whole body has arrived: its compressed stream must have ended too.
  bool on_end() { return settle(decoder ? decoder->finish() : ContentDecoder::Status::ok); }

  bool settle(ContentDecoder::Status status) {
    switch (status) {
      case ContentDecoder::Status::ok:
        return true;
      case ContentDecoder::Status::stopped:
        stop = Stop::body_too_large;
        return false;
      case ContentDecoder::Status::damaged:
        stop = Stop::damaged_coding;
        return false;
    }
    return false;
  }
};

std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t length = size * count;
  return exchange->on_header_line(std::string_view(data, length)) ? length : 0;
}

std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t length = size * count;
  return exchange->on_body(std::string_view(data, length)) ? length : CURL_WRITEFUNC_ERROR;
}

const std::string kDecodingError = std::string(kReadFailed) + "error decoding response body";

// A message box never carries a whole hostile address.
constexpr std::size_t kMaxAddressInMessage = 200;

std::string sending_error(const url::URL& address) {
  return std::string(kConnectFailed) + "error sending request for url (" +
         text::shorten(address.href(), kMaxAddressInMessage) + ")";
}

std::string redirect_error(const url::URL& address) {
  return std::string(kConnectFailed) + "error following redirect for url (" +
         text::shorten(address.href(), kMaxAddressInMessage) + ")";
}

// The settings every hop shares. False when the library refuses one of them.
bool configure(CURL* easy, curl_slist* headers, const std::string& roots, const ProxySettings& proxy) {
  curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers));
  // Content codings are announced in `headers` and removed by us (see content_coding.h).
  set(curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L));
  // Redirects are followed by download_page itself, with the URL Standard's
  // resolution and the exact set of followed statuses.
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
  // The path was already normalised by the URL parser; send it as it is.
  set(curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob));
  // No file or folder of the system's store besides the built-in roots.
  set(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str()));
  // A proxy's answer to CONNECT is not the page's response head.
  set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  if (!proxy.no_proxy.empty()) set(curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header_callback));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_callback));
  return ok;
}

// Retry-After is a number of seconds or an HTTP date.
std::optional<std::chrono::seconds> parse_retry_after(const std::string& value) {
  long long seconds = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (error == std::errc() && end == value.data() + value.size()) {
    return std::chrono::seconds(std::max(0LL, seconds));
  }
  const time_t when = curl_getdate(value.c_str(), nullptr);
  if (when < 0) return std::nullopt;
  return std::chrono::seconds(std::max<long long>(0, static_cast<long long>(when - std::time(nullptr))));
}

}  // namespace

Result<url::URL> parse_page_address(std::string_view address) {
  // Passed unchanged: the parser's own trimming of spaces and controls is all.
  auto parsed = url::parse(address);
  if (!parsed) return fail(kInvalidAddress);
  if (parsed->scheme() != "http" && parsed->scheme() != "https") return fail(kUnsupportedScheme);
  return std::move(*parsed);
}

Result<DownloadedPage> download_page(std::string_view address, const DownloadOptions& options) {
  const auto deadline = Clock::now() + options.time_limit;
  if (options.report) *options.report = DownloadReport{};

  // 1-2.
  auto parsed = parse_page_address(address);
  if (!parsed) return fail(parsed.error());
  url::URL current = std::move(parsed).value();

  // 3. A new client for every download.
  if (!curl_ready()) return fail(kBuilderError);
  Easy easy(curl_easy_init());
  if (!easy) return fail(kBuilderError);
  Slist headers(curl_slist_append(nullptr, (std::string("Accept: ") + kAccept).c_str()));
  if (!headers) return fail(kBuilderError);
  if (!curl_slist_append(headers.get(), (std::string("Accept-Encoding: ") + kAcceptEncoding).c_str())) {
    return fail(kBuilderError);
  }
  std::string roots(root_certificates());
  if (!options.extra_root_certificates.empty()) roots += "\n" + options.extra_root_certificates;

  for (int redirects = 0;; ++redirects) {
    // The proxy depends on the scheme, which a redirect may change.
    if (!configure(easy.get(), headers.get(), roots, proxy_settings(current.scheme()))) {
      return fail(kBuilderError);
    }
    const std::string target = current.serialize(/*exclude_fragment=*/true);
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) return fail(sending_error(current));

    Exchange exchange;
    curl_easy_setopt(easy.get(), CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &exchange);

    // 4. Send, wait for the response, 8. and receive the body.
    CURLcode code = curl_easy_perform(easy.get());

    switch (exchange.stop) {
      case Stop::redirect: {
        auto next = url::parse(*exchange.location, &current);
        if (!next || (next->scheme() != "http" && next->scheme() != "https") || redirects == kMaxRedirects) {
          return fail(redirect_error(current));
        }
        current = std::move(*next);
        continue;
      }
      // 5. Not a success (a 3xx that is not followed included).
      case Stop::bad_status:
        if (options.report) {
          options.report->status = exchange.status;
          if (exchange.retry_after) options.report->retry_after = parse_retry_after(*exchange.retry_after);
        }
        return fail(kBadStatus + status_text(exchange.status));
      // 6. Refused before the body is read.
      case Stop::declared_too_large:
      // 9. The decoded body passed the limit: stopped there, so that a small
      // compressed body cannot expand into gigabytes of memory.
      case Stop::body_too_large:
        return fail(kTooLarge);
      case Stop::damaged_coding:
        return fail(kDecodingError);
      case Stop::none:
        break;
    }
    if (code != CURLE_OK) {
      if (options.report) options.report->connection_failed = true;
      if (!exchange.head_complete) return fail(sending_error(current));
      return fail(std::string(kReadFailed) + "request or response body error");
    }
    // A transfer that ended without a complete head (curl accepts some of those) is no response.
    if (!exchange.head_complete) return fail(sending_error(current));
    if (!exchange.on_end()) return fail(exchange.stop == Stop::damaged_coding ? kDecodingError : kTooLarge);

    // 7, 10, 11.
    return DownloadedPage{std::move(current), text::decode_text_owned(std::move(exchange.body))};
  }
}

}  // namespace sornel::web
