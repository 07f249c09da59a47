/*
 * Decides whether two hosts belong to one site by cutting each down to its registrable domain with
 * a label-count rule, then comparing the results.
 */
#include "web/smart/same_site.h"

#include <array>
#include <vector>

namespace sornel::web::smart {

namespace {

constexpr std::array<std::string_view, 16> kPublicSecondLevels{
    "com", "net", "org", "gov", "edu", "mil", "int", "ac", "co", "or", "ne", "go", "gob", "gouv", "nom", "sch"};

bool is_public_second_level(std::string_view label) {
  // Any two-letter label counts, so the "bj" in "bj.cn" makes three labels stay.
  if (label.size() == 2) return true;
  for (std::string_view known : kPublicSecondLevels) {
    if (label == known) return true;
  }
  return false;
}

bool all_digits(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string registrable_domain(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  // "[::1]"; and a host whose last label is a number is an IPv4 address.
  if (host.empty() || host.front() == '[') return std::string(host);
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (all_digits(labels.back()) || labels.size() <= 2) return std::string(host);
  std::size_t keep = 2;
  const std::string_view top = labels[labels.size() - 1];
  if (top.size() == 2 && is_public_second_level(labels[labels.size() - 2])) keep = 3;
  if (labels.size() <= keep) return std::string(host);
  std::size_t begin = 0;
  for (std::size_t i = 0; i < labels.size() - keep; ++i) begin += labels[i].size() + 1;
  return std::string(host.substr(begin));
}

bool same_site(const url::URL& a, const url::URL& b) {
  const std::string host_a = a.hostname();
  const std::string host_b = b.hostname();
  // A URL without a host matches nothing, not even another URL without one.
  if (host_a.empty() || host_b.empty()) return false;
  return host_a == host_b || registrable_domain(host_a) == registrable_domain(host_b);
}

bool same_site(const url::URL& a, std::string_view b) {
  const std::optional<url::URL> parsed = url::parse(b);
  // An address that does not parse is never the same site.
  return parsed && same_site(a, *parsed);
}

}  // namespace sornel::web::smart
