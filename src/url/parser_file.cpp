// The file, file slash and file host states of the basic URL parser.
#include "url/parser.h"

namespace sornel::url {

// Sets the scheme to "file" with an empty host before branching, so every later state starts from
// that record.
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
      // A relative input such as "c" drops the base's last segment, while one starting with a
      // drive letter, like "C:/x", discards the whole base path.
      if (!starts_with_windows_drive_letter(from_pointer())) {
        shorten_path();
      } else {
        segments().clear();
      }
      state_ = State::Path;
      // Stepping back one code point lets the path state start from this one.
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
  // At the host's end, the pointer steps back so that the next state reads the terminator itself.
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
    // Any other code point is collected unparsed until a terminator arrives.
    buffer_ += static_cast<char>(ch);
  }
  return true;
}

}  // namespace sornel::url
