/*
 * Declares the parser's states, the character tests the states share, and the Parser class. Parser
 * owns the cleaned input, a byte cursor pointer_ and the URL under construction. run() dispatches
 * on state_, and each state method reads c() at pointer_. A state may switch state_ and step
 * pointer_ back by one so the next state reads the same byte. buffer_ and the three flags carry
 * text and context from one state to the next, and set_scheme keeps special_ in step with the
 * scheme.
 */
#pragma once
// The basic URL parser's state machine, shared by the files that implement
// its families of states: parser.cpp (scheme and relative), parser_authority.cpp,
// parser_file.cpp and parser_path.cpp. Internal to the url module.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "url/url.h"

namespace sornel::url {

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

// What c() returns past the end. It lies outside 0..255 because c() widens bytes as unsigned char.
inline constexpr int kEof = -1;

inline bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
// Over an input byte as c() gives it, an int.
inline char ascii_lower(int c) { return text::ascii_lower(static_cast<char>(c)); }

// Dots may also be written as "%2e" in any case, so "%2E" is a single-dot segment and ".%2e" a
// double-dot one.
inline bool is_single_dot_segment(std::string_view s) {
  return s == "." || text::equals_ascii_case_insensitive(s, "%2e");
}

inline bool is_double_dot_segment(std::string_view s) {
  return s == ".." || text::equals_ascii_case_insensitive(s, ".%2e") ||
         text::equals_ascii_case_insensitive(s, "%2e.") || text::equals_ascii_case_insensitive(s, "%2e%2e");
}

// The second character may be ':' or '|'; only ':' counts as normalized.
inline bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

inline bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// Two characters alone, or followed by '/', '\\', '?' or '#', count: "c:/x" and "c|" do, "c:x"
// does not.
inline bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Every byte from 0x00 through 0x20, space included.
inline bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }
inline bool is_ascii_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

class Parser {
 public:
  Parser(std::string input, const URL* base) : input_(std::move(input)), base_(base) {}

  std::optional<URL> run();

 private:
  // Bytes come back as 0..255, so a non-ASCII byte never looks negative or equals kEof.
  int c() const {
    return pointer_ < static_cast<std::ptrdiff_t>(input_.size())
               ? static_cast<unsigned char>(input_[pointer_])
               : kEof;
  }
  // remaining() starts after the current byte; from_pointer() includes it.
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
  // Keeps special_ in step with the scheme; assigning url_.scheme_ directly would leave special()
  // stale.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }
  bool is_slash_or_special_backslash(int ch) const { return ch == '/' || (ch == '\\' && special()); }
  // Bytes that end the authority, host and port states; '\\' counts only for special schemes.
  bool ends_authority(int ch) const {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special());
  }
  // Valid only while path_ holds the segment list; std::get throws std::bad_variant_access
  // otherwise.
  std::vector<std::string>& segments() { return std::get<std::vector<std::string>>(url_.path_); }

  void shorten_path();
  // Requires base_ to be non-null.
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
  // at_sign_seen_ and password_token_seen_ carry the credential split across several '@'.
  // inside_brackets_ keeps the colons of an IPv6 literal from starting the port.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_ = false;
  // Signed, so a state can set it to -1, or one before a byte, and let the loop's increment land
  // on it.
  std::ptrdiff_t pointer_ = 0;
};

}  // namespace sornel::url
