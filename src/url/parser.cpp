// The basic URL parser, one state of the standard's state machine per case.
// The input is UTF-8 and the machine walks it byte by byte: every state but
// the host's treats non-ASCII code points alike (they are percent-encoded
// byte by byte), and the host parser sees whole buffers.
#include "url/parser.h"

#include "url/percent_encoding.h"

namespace sornel::url {

namespace {

// The input with leading and trailing C0 controls and spaces removed, tabs
// and newlines removed, and invalid UTF-8 replaced by U+FFFD (what a string
// handed to the URL API would hold).
std::string preprocess(std::string_view input) {
  // Trims every byte up to 0x20 from both ends, then drops tab, LF and CR anywhere, so "  ht\ntp:"
  // becomes "http:".
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && is_c0_control_or_space(static_cast<unsigned char>(input[begin]))) ++begin;
  while (end > begin && is_c0_control_or_space(static_cast<unsigned char>(input[end - 1]))) --end;
  input = input.substr(begin, end - begin);
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (!is_ascii_tab_or_newline(c)) cleaned += c;
  }
  // The UTF-8 repair runs last, on exactly the text the state machine walks.
  if (!is_valid_utf8(cleaned)) return utf8_decode_without_bom(cleaned);
  return cleaned;
}

}  // namespace

// A file URL whose only segment is a normalized drive letter such as "C:" keeps it, so ".." cannot
// climb above the drive. segments() requires path_ to hold the segment list.
void Parser::shorten_path() {
  std::vector<std::string>& path = segments();
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

std::optional<URL> Parser::run() {
  // pointer_ rises after every state, and a state that lowers it by one has the next state see the
  // same byte. The body also runs once with c() == kEof. The loop stops after that pass unless a
  // state stepped back again.
  for (;; ++pointer_) {
    const int ch = c();
    switch (state_) {
      case State::SchemeStart:
        if (!scheme_start_state()) return std::nullopt;
        break;
      case State::Scheme:
        if (!scheme_state()) return std::nullopt;
        break;
      case State::NoScheme:
        if (!no_scheme_state()) return std::nullopt;
        break;
      case State::SpecialRelativeOrAuthority:
        // For "//" the second slash is consumed here too.
        if (ch == '/' && remaining_starts_with('/')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::Relative;
          --pointer_;
        }
        break;
      case State::PathOrAuthority:
        if (ch == '/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          --pointer_;
        }
        break;
      case State::Relative:
        if (!relative_state()) return std::nullopt;
        break;
      case State::RelativeSlash:
        if (special() && (ch == '/' || ch == '\\')) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (ch == '/') {
          state_ = State::Authority;
        } else {
          // With no slash, the base's authority carries over and the byte is read again as path.
          copy_base_authority();
          state_ = State::Path;
          --pointer_;
        }
        break;
      case State::SpecialAuthoritySlashes:
        state_ = State::SpecialAuthorityIgnoreSlashes;
        if (ch == '/' && remaining_starts_with('/')) {
          ++pointer_;
        } else {
          --pointer_;
        }
        break;
      case State::SpecialAuthorityIgnoreSlashes:
        if (ch != '/' && ch != '\\') {
          state_ = State::Authority;
          --pointer_;
        }
        break;
      case State::Authority:
        if (!authority_state()) return std::nullopt;
        break;
      case State::Host:
        if (!host_state()) return std::nullopt;
        break;
      case State::Port:
        if (!port_state()) return std::nullopt;
        break;
      case State::File:
        if (!file_state()) return std::nullopt;
        break;
      case State::FileSlash:
        if (!file_slash_state()) return std::nullopt;
        break;
      case State::FileHost:
        if (!file_host_state()) return std::nullopt;
        break;
      case State::PathStart:
        path_start_state();
        break;
      case State::Path:
        path_state();
        break;
      case State::OpaquePath:
        opaque_path_state();
        break;
      case State::Query:
        query_state();
        break;
      case State::Fragment:
        // The states that enter Fragment set fragment_ to a string first, so the dereference
        // holds.
        if (ch != kEof) {
          // The rest of the input is fragment: encode it in one go.
          utf8_percent_encode(from_pointer(), EncodeSet::Fragment, *url_.fragment_);
          // Jumping to the end stops the loop at once, with no kEof pass.
          pointer_ = static_cast<std::ptrdiff_t>(input_.size());
        }
        break;
    }
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
  }
  return std::move(url_);
}

bool Parser::scheme_start_state() {
  if (is_ascii_alpha(c())) {
    buffer_ += ascii_lower(c());
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    --pointer_;
  }
  return true;
}

bool Parser::scheme_state() {
  const int ch = c();
  if (is_ascii_alphanumeric(ch) || ch == '+' || ch == '-' || ch == '.') {
    buffer_ += ascii_lower(ch);
    return true;
  }
  if (ch == ':') {
    set_scheme(std::move(buffer_));
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = State::File;
    } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      state_ = State::SpecialRelativeOrAuthority;
    } else if (special()) {
      state_ = State::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
      state_ = State::PathOrAuthority;
      ++pointer_;
    } else {
      url_.path_ = std::string();
      state_ = State::OpaquePath;
    }
    return true;
  }
  // Not a scheme after all: start over without one.
  buffer_.clear();
  state_ = State::NoScheme;
  // -1 makes the loop's increment restart at byte 0 in NoScheme. An input such as "a b" is not a
  // scheme and is reparsed against the base.
  pointer_ = -1;
  return true;
}

bool Parser::no_scheme_state() {
  const int ch = c();
  // The input cannot be resolved without a base. It also fails against an opaque-path base like
  // "mailto:x" unless it is only a fragment.
  if (base_ == nullptr || (base_->has_opaque_path() && ch != '#')) return false;
  if (base_->has_opaque_path() && ch == '#') {
    set_scheme(base_->scheme_);
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (base_->scheme_ != "file") {
    state_ = State::Relative;
    --pointer_;
  } else {
    state_ = State::File;
    --pointer_;
  }
  return true;
}

bool Parser::relative_state() {
  const int ch = c();
  set_scheme(base_->scheme_);
  if (ch == '/' || (special() && ch == '\\')) {
    state_ = State::RelativeSlash;
    return true;
  }
  copy_base_authority();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (ch == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (ch != kEof) {
    url_.query_.reset();
    shorten_path();
    state_ = State::Path;
    --pointer_;
  }
  return true;
}

// The input is cleaned first, so no state sees tabs, newlines or invalid UTF-8.
std::optional<URL> parse(std::string_view input, const URL* base) {
  return Parser(preprocess(input), base).run();
}

}  // namespace sornel::url
