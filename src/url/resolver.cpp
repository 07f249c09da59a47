// The shortcut takes inputs of printable ASCII whose every byte the parser
// would copy unchanged (nothing to percent-encode, no backslash read as a
// slash, no credentials or port), and walks the same states as the parser in
// parser.cpp, writing the serialization directly: the base's scheme and host,
// the path with its dot segments applied, the query and the fragment. Hosts
// still go through the host parser (remembering the last one). Anything else
// takes the full parser.
#include "url/resolver.h"

#include <array>

#include "url/parser.h"
#include "url/percent_encoding.h"

namespace sornel::url {

namespace {

// For each ASCII byte: whether the parser copies it unchanged into a path
// segment, a special URL's query, a fragment.
struct CopiedBytes {
  std::array<bool, 128> path{};
  std::array<bool, 128> query{};
  std::array<bool, 128> fragment{};

  CopiedBytes() {
    for (unsigned char b = 0x21; b < 0x7F; ++b) {
      path[b] = !in_encode_set(b, EncodeSet::Path);
      query[b] = !in_encode_set(b, EncodeSet::SpecialQuery);
      fragment[b] = !in_encode_set(b, EncodeSet::Fragment);
    }
  }
};

const CopiedBytes& copied() {
  static const CopiedBytes tables;
  return tables;
}

bool all_copied(std::string_view text, const std::array<bool, 128>& table) {
  for (char c : text) {
    if (!table[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

bool is_scheme_code_point(char c) { return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.'; }

// The fragment state, then the query state before it when `rest` starts with "?".
bool append_query_and_fragment(std::string_view rest, std::string& out) {
  if (rest.empty()) return true;
  if (rest.front() == '?') {
    const std::size_t hash = rest.find('#');
    const std::string_view query = rest.substr(0, hash);
    if (!all_copied(query.substr(1), copied().query)) return false;
    out += query;
    if (hash == std::string_view::npos) return true;
    rest.remove_prefix(hash);
  }
  if (!all_copied(rest.substr(1), copied().fragment)) return false;
  out += rest;
  return true;
}

// The path state from its first code point, over a path already written to
// `out` from `path_start` on (each segment as "/" and the segment).
bool append_path(std::string_view input, std::string& out, std::size_t path_start) {
  const std::array<bool, 128>& table = copied().path;
  std::size_t begin = 0;
  std::size_t end = 0;
  for (;;) {
    while (end < input.size() && input[end] != '/' && input[end] != '?' && input[end] != '#') {
      if (!table[static_cast<unsigned char>(input[end])]) return false;
      ++end;
    }
    const std::string_view segment = input.substr(begin, end - begin);
    const bool slash = end < input.size() && input[end] == '/';
    if (is_double_dot_segment(segment)) {
      if (out.size() > path_start) out.resize(out.rfind('/'));
      if (!slash) out += '/';
    } else if (is_single_dot_segment(segment)) {
      if (!slash) out += '/';
    } else {
      out += '/';
      out += segment;
    }
    if (!slash) break;
    begin = ++end;
  }
  return append_query_and_fragment(input.substr(end), out);
}

}  // namespace

Resolver::Resolver(const URL& base) : base_(base) {
  if (!base.is_special() || base.scheme() == "file" || !base.host_record() || base.has_opaque_path()) return;
  const std::string href = base.serialize(true);
  path_ = base.pathname();
  directory_ = base.path_segments().empty() ? 0 : path_.rfind('/');
  if (base.query()) query_ = "?" + *base.query();
  if (href.size() < path_.size() + query_.size()) return;
  prefix_ = href.substr(0, href.size() - path_.size() - query_.size());
  shortcut_ = prefix_ + path_ + query_ == href;
}

std::optional<std::string> Resolver::href(std::string_view input) {
  if (shortcut_) {
    std::string out;
    if (copy_through(input, out)) return out;
  }
  std::optional<URL> url = parse(input, &base_);
  if (!url) return std::nullopt;
  return url->href();
}

bool Resolver::copy_through(std::string_view input, std::string& out) {
  while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front())))
    input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back())))
    input.remove_suffix(1);
  for (char c : input) {
    if (c < 0x21 || c > 0x7E || c == '\\') return false;
  }
  out.reserve(prefix_.size() + path_.size() + query_.size() + input.size());
  out = prefix_;
  if (input.empty()) {
    out += path_;
    out += query_;
    return true;
  }
  if (input.front() == '?') {
    out += path_;
    return append_query_and_fragment(input, out);
  }
  if (input.front() == '#') {
    out += path_;
    out += query_;
    return append_query_and_fragment(input, out);
  }
  if (input.front() == '/') {
    if (input.size() > 1 && input[1] == '/') {
      out = base_.scheme();
      out += "://";
      return append_host(input.substr(2), out);
    }
    return append_path(input.substr(1), out, out.size());
  }
  if (is_ascii_alpha(input.front())) {
    std::size_t colon = 1;
    while (colon < input.size() && is_scheme_code_point(input[colon])) ++colon;
    if (colon < input.size() && input[colon] == ':') {
      out.clear();
      for (char c : input.substr(0, colon)) out += ascii_lower(c);
      if (out == "file" || !is_special_scheme(out) || input.substr(colon + 1, 2) != "//") return false;
      out += "://";
      return append_host(input.substr(colon + 3), out);
    }
  }
  out.append(path_, 0, directory_);
  return append_path(input, out, prefix_.size());
}

// The authority, host and path start states, for an input just after "//".
bool Resolver::append_host(std::string_view input, std::string& out) {
  const std::size_t end = input.find_first_of("/?#");
  const std::string_view host = input.substr(0, end);
  if (host.empty() || host.find_first_of("@:[]") != std::string_view::npos) return false;
  if (host != last_host_input_) {
    const std::optional<Host> parsed = parse_host(host);
    if (!parsed) return false;
    last_host_input_ = host;
    last_host_ = parsed->serialize();
  }
  out += last_host_;
  std::string_view path = input.substr(host.size());
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return append_path(path, out, out.size());
}

}  // namespace sornel::url
