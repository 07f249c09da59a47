/*
 * Serves the packaged ui/ pages from a compiled GResource, picks each page's content type by its
 * extension, and prepares the start script for every window. find_page and page_start_script both
 * read through lookup, which registers the resource on first use. The start script gets the
 * window's label, its bridge token and the spare flag put in place of placeholders.
 * new_bridge_token draws 16 random bytes and writes them as 32 lowercase hex digits.
 */
#include "shell/pages.h"

#include <gio/gio.h>
#include <sys/random.h>

#include <utility>

#include <nlohmann/json.hpp>

extern "C" {
#include "shell/sornel_pages.h"
}

namespace sornel::shell {

namespace {

constexpr const char* kPagesRoot = "/com/sornel/reader/ui/";
constexpr const char* kStartScript = "/com/sornel/reader/shell/page-start.js";

// Suffix checks are case-sensitive; an unknown extension is served as raw bytes.
std::string content_type_for(const std::string& path) {
  auto ends_with = [&](const char* suffix) {
    const std::string s = suffix;
    return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
  };
  if (ends_with(".html")) return "text/html; charset=utf-8";
  // Module scripts only run when served as JavaScript.
  if (ends_with(".js") || ends_with(".mjs")) return "text/javascript; charset=utf-8";
  if (ends_with(".css")) return "text/css; charset=utf-8";
  if (ends_with(".json")) return "application/json";
  if (ends_with(".svg")) return "image/svg+xml";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".ico")) return "image/x-icon";
  if (ends_with(".woff2")) return "font/woff2";
  if (ends_with(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

GBytes* lookup(const std::string& resource_path) {
  // The packaged resource is initialised by registering it, once.
  static const bool registered = (sornel_pages_register_resource(), true);
  (void)registered;
  // Answers a new reference to the data, or null when the path is absent.
  return g_resource_lookup_data(sornel_pages_get_resource(), resource_path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                nullptr);
}

}  // namespace

PageData find_page(const std::string& path) {
  // GResource paths are exact; dot segments and empty segments never name a page.
  if (path.empty() || path.find("..") != std::string::npos || path.find("//") != std::string::npos) return {};
  PageData data;
  data.bytes = lookup(kPagesRoot + path);
  if (data.bytes != nullptr) data.content_type = content_type_for(path);
  return data;
}

std::string new_bridge_token() {
  unsigned char bytes[16] = {};
  std::size_t filled = 0;
  // Loops until all 16 bytes are filled; a call that fails adds nothing and is made again.
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
    // Interrupted before any byte: ask again.
  }
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

std::string page_start_script(const std::string& label, const std::string& token, bool spare) {
  GBytes* bytes = lookup(kStartScript);
  if (bytes == nullptr) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string script(data, size);
  g_bytes_unref(bytes);
  // Only the first occurrence of each placeholder is replaced.
  const auto fill = [&script](const std::string& placeholder, const std::string& value) {
    const auto at = script.find(placeholder);
    if (at != std::string::npos) script.replace(at, placeholder.size(), value);
  };
  // Label and token go in as JSON string literals, quoted and escaped, so any characters in them
  // stay inside the string.
  fill("__SORNEL_LABEL__", nlohmann::ordered_json(label).dump());
  fill("__SORNEL_TOKEN__", nlohmann::ordered_json(token).dump());
  fill("__SORNEL_SPARE__", spare ? "true" : "false");
  return script;
}

}  // namespace sornel::shell
