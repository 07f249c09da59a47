#include "text/page_path.h"

#include "text/percent_escape.h"
#include "text/utf8.h"

namespace sornel::text {

namespace {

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
      append_escaped_byte(address, byte);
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
    const int byte = escaped_byte_at(rest, i);
    // A NUL can be in no path; a bad escape makes it no address of ours.
    if (byte <= 0) return std::string(text);
    path += static_cast<char>(byte);
    i += 2;
  }
  return path;
}

}  // namespace sornel::text
