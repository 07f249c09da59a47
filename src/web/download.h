#pragma once
// download_page: one address to the decoded text of the page that finally
// answered, with the fixed client settings of the program.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "url/url.h"

namespace sornel::web {

inline constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/131 Safari/537.36 Sornel/1.0";
inline constexpr const char* kAccept = "text/html,application/xhtml+xml";
inline constexpr const char* kAcceptEncoding = "gzip,br";
inline constexpr int kMaxRedirects = 10;
inline constexpr std::chrono::seconds kTimeLimit{25};
inline constexpr std::size_t kMaxBodySize = 12 * 1024 * 1024;

inline constexpr const char* kInvalidAddress = "网址格式不正确。";
inline constexpr const char* kUnsupportedScheme = "仅支持 http 和 https 网页。";
inline constexpr const char* kBuilderError = "builder error";
inline constexpr const char* kConnectFailed = "网页连接失败：";
inline constexpr const char* kBadStatus = "网页返回错误：";
inline constexpr const char* kTooLarge = "网页内容过大，无法提取正文。";
inline constexpr const char* kReadFailed = "读取网页失败：";

struct DownloadedPage {
  url::URL url;      // the address that answered, after redirects
  std::string text;  // decode_text of the body
};

// Why a download failed, for a caller that tries again later (the library's
// background downloads); the message stays the same either way.
struct DownloadReport {
  long status = 0;  // a final response's status outside 200-299, else 0
  std::optional<std::chrono::seconds> retry_after;  // the response's Retry-After
  bool connection_failed = false;  // the connection broke or time ran out, before or during the response
};

// The program always downloads with the defaults; tests shorten the time
// limit and trust a certificate of their own.
struct DownloadOptions {
  std::chrono::milliseconds time_limit = kTimeLimit;
  std::string extra_root_certificates;  // PEM, trusted besides the built-in roots
  DownloadReport* report = nullptr;     // filled by each download when given
};

// Steps 1-2 of a download: the address as an absolute http or https URL.
Result<url::URL> parse_page_address(std::string_view address);

// Blocking; safe to call from several threads at once (nothing is shared
// between calls: every call builds its own client).
Result<DownloadedPage> download_page(std::string_view address, const DownloadOptions& options = {});

}  // namespace sornel::web
