// The basic URL parser, one state of the standard's state machine per case.
// The input is UTF-8 and the machine walks it byte by byte: every state but
// the host's treats non-ASCII code points alike (they are percent-encoded
// byte by byte), and the host parser sees whole buffers.
#include <cstdint>
#include <string>

#include "url/percent_encoding.h"
#include "url/url.h"

namespace sornel::url {

namespace {

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

constexpr int kEof = -1;

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char ascii_lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }
bool is_ascii_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// The input with leading and trailing C0 controls and spaces removed, tabs
// and newlines removed, and invalid UTF-8 replaced by U+FFFD (what a string
// handed to the URL API would hold).
std::string preprocess(std::string_view input) {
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
  if (!is_valid_utf8(cleaned)) return utf8_decode_without_bom(cleaned);
  return cleaned;
}

}  // namespace

class Parser {
 public:
  Parser(std::string input, const URL* base) : input_(std::move(input)), base_(base) {}

  std::optional<URL> run();

 private:
  int c() const {
    return pointer_ < static_cast<std::ptrdiff_t>(input_.size()) ? static_cast<unsigned char>(input_[pointer_])
                                                                   : kEof;
  }
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  bool remaining_starts_with(char ch) const {
    const std::string_view rest = remaining();
    return !rest.empty() && rest.front() == ch;
  }
  std::string_view from_pointer() const {
    return pointer_ < static_cast<std::ptrdiff_t>(input_.size()) ? std::string_view(input_).substr(pointer_)
                                                                  : std::string_view();
  }
  bool special() const { return special_; }
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }
  bool is_slash_or_special_backslash(int ch) const { return ch == '/' || (ch == '\\' && special()); }
  bool ends_authority(int ch) const {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special());
  }
  std::vector<std::string>& segments() { return std::get<std::vector<std::string>>(url_.path_); }

  void shorten_path();
  void copy_base_authority() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // Each returns false on failure.
  bool scheme_start_state();
  bool scheme_state();
  bool no_scheme_state();
  bool relative_state();
  bool authority_state();
  bool host_state();
  bool port_state();
  bool file_state();
  bool file_slash_state();
  bool file_host_state();
  void path_start_state();
  void path_state();
  void opaque_path_state();
  void query_state();

  std::string input_;
  const URL* base_;
  URL url_;
  State state_ = State::SchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_ = false;
  std::ptrdiff_t pointer_ = 0;
};

void Parser::shorten_path() {
  std::vector<std::string>& path = segments();
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

std::optional<URL> Parser::run() {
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
        if (ch != kEof) {
          // The rest of the input is fragment: encode it in one go.
          utf8_percent_encode(from_pointer(), EncodeSet::Fragment, *url_.fragment_);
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
  pointer_ = -1;
  return true;
}

bool Parser::no_scheme_state() {
  const int ch = c();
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

bool Parser::authority_state() {
  const int ch = c();
  if (ch == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // Everything before the first ':' of all the text so far is the username.
    std::string_view credentials = buffer_;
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
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
  } else {
    buffer_ += static_cast<char>(ch);
  }
  return true;
}

bool Parser::host_state() {
  const int ch = c();
  if (ch == ':' && !inside_brackets_) {
    if (buffer_.empty()) return false;
    std::optional<url::Host> host = parse_host(buffer_, !special());
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::Port;
  } else if (ends_authority(ch)) {
    --pointer_;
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
  return false;
}

bool Parser::file_state() {
  const int ch = c();
  set_scheme("file");
  url_.host_ = Host::empty();
  if (ch == '/' || ch == '\\') {
    state_ = State::FileSlash;
  } else if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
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
      if (!starts_with_windows_drive_letter(from_pointer())) {
        shorten_path();
      } else {
        segments().clear();
      }
      state_ = State::Path;
      --pointer_;
    }
  } else {
    state_ = State::Path;
    --pointer_;
  }
  return true;
}

bool Parser::file_slash_state() {
  const int ch = c();
  if (ch == '/' || ch == '\\') {
    state_ = State::FileHost;
    return true;
  }
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    const std::vector<std::string>& base_path = base_->path_segments();
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_path.empty() &&
        is_normalized_windows_drive_letter(base_path[0])) {
      segments().push_back(base_path[0]);
    }
  }
  state_ = State::Path;
  --pointer_;
  return true;
}

bool Parser::file_host_state() {
  const int ch = c();
  if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
      // The buffer is kept: the path state takes it as the first segment.
      state_ = State::Path;
    } else if (buffer_.empty()) {
      url_.host_ = Host::empty();
      state_ = State::PathStart;
    } else {
      std::optional<url::Host> host = parse_host(buffer_, !special());
      if (!host) return false;
      if (host->kind == Host::Kind::Domain && host->name == "localhost") host = Host::empty();
      url_.host_ = std::move(*host);
      buffer_.clear();
      state_ = State::PathStart;
    }
  } else {
    buffer_ += static_cast<char>(ch);
  }
  return true;
}

void Parser::path_start_state() {
  const int ch = c();
  if (special()) {
    state_ = State::Path;
    if (ch != '/' && ch != '\\') --pointer_;
  } else if (ch == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (ch != kEof) {
    state_ = State::Path;
    if (ch != '/') --pointer_;
  }
}

void Parser::path_state() {
  const int ch = c();
  if (ch == kEof || is_slash_or_special_backslash(ch) || ch == '?' || ch == '#') {
    const bool slash = is_slash_or_special_backslash(ch);
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      if (!slash) segments().emplace_back();
    } else if (is_single_dot_segment(buffer_) && !slash) {
      segments().emplace_back();
    } else if (!is_single_dot_segment(buffer_)) {
      if (url_.scheme_ == "file" && segments().empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      segments().push_back(std::move(buffer_));
    }
    buffer_.clear();
    if (ch == '?') {
      url_.query_ = std::string();
      state_ = State::Query;
    } else if (ch == '#') {
      url_.fragment_ = std::string();
      state_ = State::Fragment;
    }
    return;
  }
  const auto byte = static_cast<unsigned char>(ch);
  if (in_encode_set(byte, EncodeSet::Path)) {
    utf8_percent_encode(std::string_view(&input_[pointer_], 1), EncodeSet::Path, buffer_);
  } else {
    buffer_ += static_cast<char>(ch);
  }
}

void Parser::opaque_path_state() {
  std::string& path = std::get<std::string>(url_.path_);
  const int ch = c();
  if (ch == '?') {
    url_.query_ = std::string();
    state_ = State::Query;
  } else if (ch == '#') {
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  } else if (ch == ' ') {
    // A space before a query or fragment would be lost to trimming on re-parse.
    const std::string_view rest = remaining();
    path += (!rest.empty() && (rest.front() == '?' || rest.front() == '#')) ? "%20" : " ";
  } else if (ch != kEof) {
    utf8_percent_encode(std::string_view(&input_[pointer_], 1), EncodeSet::C0Control, path);
  }
}

void Parser::query_state() {
  // The query runs to the first '#' or the end; encode it in one go.
  const std::string_view rest = from_pointer();
  const std::size_t hash = rest.find('#');
  const std::string_view query = rest.substr(0, hash);
  utf8_percent_encode(query, special() ? EncodeSet::SpecialQuery : EncodeSet::Query, *url_.query_);
  if (hash == std::string_view::npos) {
    pointer_ = static_cast<std::ptrdiff_t>(input_.size());
  } else {
    pointer_ += static_cast<std::ptrdiff_t>(hash);
    url_.fragment_ = std::string();
    state_ = State::Fragment;
  }
}

std::optional<URL> parse(std::string_view input, const URL* base) {
  return Parser(preprocess(input), base).run();
}

}  // namespace sornel::url
