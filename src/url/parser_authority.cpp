// The authority, host and port states of the basic URL parser.
#include "url/parser.h"
#include "url/percent_encoding.h"

namespace sornel::url {

bool Parser::authority_state() {
  const int ch = c();
  if (ch == '@') {
    // On a second '@', the earlier one becomes part of the credentials, as "%40" in front of the
    // text gathered since.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // Everything before the first ':' of all the text so far is the username.
    std::string_view credentials = buffer_;
    // Once a ':' has been seen, later text goes only to the password: "a:b@c@host" gives username
    // "a", then password "b" with "%40c" encoded onto it.
    if (!password_token_seen_) {
      const std::size_t colon = credentials.find(':');
      utf8_percent_encode(credentials.substr(0, colon), EncodeSet::Userinfo, url_.username_);
      if (colon == std::string_view::npos) {
        credentials = {};
      } else {
        password_token_seen_ = true;
        credentials.remove_prefix(colon + 1);
      }
    }
    utf8_percent_encode(credentials, EncodeSet::Userinfo, url_.password_);
    buffer_.clear();
  } else if (ends_authority(ch)) {
    if (at_sign_seen_ && buffer_.empty()) return false;
    // Rewinds to one before the first buffered byte, so the host state reads again everything
    // after the last '@'.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
  } else {
    // Up to the next '@' or the authority's end, the text only gathers.
    const std::string_view rest = from_pointer();
    // Copies the run up to the next '@' or terminator in one step. pointer_ is left on the run's
    // last byte, and the loop moves past it.
    std::size_t end = 1;
    while (end < rest.size() && rest[end] != '@' && !ends_authority(static_cast<unsigned char>(rest[end])))
      ++end;
    buffer_ += rest.substr(0, end);
    pointer_ += static_cast<std::ptrdiff_t>(end) - 1;
  }
  return true;
}

bool Parser::host_state() {
  const int ch = c();
  // Colons inside brackets belong to an IPv6 literal and do not start the port.
  if (ch == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    std::optional<url::Host> host = parse_host(buffer_, !special());
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::Port;
  } else if (ends_authority(ch)) {
    --pointer_;
    // Special schemes need a host; for others an empty buffer parses as the empty host.
    if (special() && buffer_.empty()) return false;
    std::optional<url::Host> host = parse_host(buffer_, !special());
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::PathStart;
  } else {
    if (ch == '[') inside_brackets_ = true;
    if (ch == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(ch);
  }
  return true;
}

bool Parser::port_state() {
  const int ch = c();
  if (is_ascii_digit(ch)) {
    buffer_ += static_cast<char>(ch);
    // Leading zeros are allowed; anything longer than that is out of range anyway.
    if (buffer_.size() > 5) {
      const std::size_t first = buffer_.find_first_not_of('0');
      if (first != std::string::npos && buffer_.size() - first > 5) return false;
    }
    return true;
  }
  if (ends_authority(ch)) {
    if (!buffer_.empty()) {
      std::uint32_t port = 0;
      for (char d : buffer_) port = port * 10 + static_cast<std::uint32_t>(d - '0');
      if (port > 65535) return false;
      // The scheme's default port is stored as no port at all.
      if (default_port(url_.scheme_) == port) {
        url_.port_.reset();
      } else {
        url_.port_ = static_cast<std::uint16_t>(port);
      }
      buffer_.clear();
    }
    state_ = State::PathStart;
    --pointer_;
    return true;
  }
  // Any other byte, such as a letter, fails.
  return false;
}

}  // namespace sornel::url
