// The path start, path, opaque path and query states of the basic URL parser.
#include "url/parser.h"
#include "url/percent_encoding.h"

namespace sornel::url {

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
  // Everything up to the segment's end is encoded alike: take it in one go.
  const std::string_view rest = from_pointer();
  std::size_t end = 1;
  while (end < rest.size()) {
    const char next = rest[end];
    if (next == '/' || next == '?' || next == '#' || (next == '\\' && special())) break;
    ++end;
  }
  utf8_percent_encode(rest.substr(0, end), EncodeSet::Path, buffer_);
  pointer_ += static_cast<std::ptrdiff_t>(end) - 1;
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

}  // namespace sornel::url
