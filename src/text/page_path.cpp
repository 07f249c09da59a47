#include "text/page_path.h"

#include "text/utf8.h"

namespace sornel::text {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool plain(unsigned char c) { return c > 0x20 && c < 0x7f && c != '%' && c != '?' && c != '#'; }

}  // namespace

std::string path_for_page(std::string_view path) {
  if (is_valid_utf8(path)) return std::string(path);
  std::string address(kFileAddressPrefix);
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (plain(byte)) {
      address += c;
    } else {
      address += '%';
      address += kHex[byte >> 4];
      address += kHex[byte & 0xf];
    }
  }
  return address;
}

std::string path_from_page(std::string_view text) {
  if (text.substr(0, kFileAddressPrefix.size()) != kFileAddressPrefix) return std::string(text);
  const std::string_view rest = text.substr(kFileAddressPrefix.size());
  // Only a local path: an empty host, then the absolute path.
  if (rest.empty() || rest.front() != '/') return std::string(text);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    const int high = i + 2 < rest.size() ? hex_value(rest[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(rest[i + 2]) : -1;
    // A NUL can be in no path; a bad escape makes it no address of ours.
    if (low < 0 || (high == 0 && low == 0)) return std::string(text);
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

}  // namespace sornel::text
