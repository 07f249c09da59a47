#include "web/smart/site_names.h"

#include <algorithm>
#include <array>

#include "text/unicode.h"
#include "web/element_text.h"
#include "web/smart/title_parts.h"
#include "web/words.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// Host labels that name no site: prefixes of mobile and reading hosts, and
// the second level of country domains.
constexpr std::array kPlainLabels{"www"sv, "wap"sv, "read"sv, "book"sv, "books"sv, "mobile"sv, "com"sv,
                                  "net"sv, "org"sv, "edu"sv,  "gov"sv,  "co"sv,    "txt"sv};
// Words of a home link that name no site.
constexpr std::array kHomeWords{"首页"sv,     "首頁"sv,     "主页"sv, "主頁"sv, "网站首页"sv, "網站首頁"sv,
                                "返回首页"sv, "返回首頁"sv, "home"sv, "Home"sv, "HOME"sv};
// What sites say of themselves.
constexpr std::array kSelfWords{"本站"sv,     "本網"sv,     "copyright"sv,          "©"sv,
                                "版权所有"sv, "版權所有"sv, "all rights reserved"sv};
// Top-level domains that follow an address's name.
constexpr std::array kDomains{"com"sv, "net"sv, "org"sv, "cn"sv,  "cc"sv,  "la"sv, "tw"sv,  "info"sv,
                              "me"sv,  "io"sv,  "xyz"sv, "top"sv, "vip"sv, "co"sv, "biz"sv, "tv"sv};
// A site's name runs from three characters (笔趣阁) to a short phrase.
constexpr std::size_t kMinNameCharacters = 3;
constexpr std::size_t kMaxNameCharacters = 20;
// Title parts that name a site end or hold one of these.
constexpr std::array kSiteEndings{"网"sv, "網"sv, "站"sv, "阁"sv, "閣"sv,
                                  "屋"sv, "坊"sv, "吧"sv, "馆"sv, "館"sv};
constexpr std::array kSiteWords{"小说"sv, "小說"sv, "文学"sv, "文學"sv, "书"sv, "書"sv, "中文"sv};
// The separators of a title's chapter, book and site parts.
constexpr std::array kTitleSeparators{"_"sv, "|"sv,  "｜"sv, "-"sv,  "–"sv,
                                      "—"sv, "－"sv, ","sv,  "，"sv, "·"sv};

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// ASCII letters lower-cased, full-width ASCII (ｗｗｗ．) read as ASCII; other text kept.
std::string folded(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t from = at;
    const char32_t c = text::next_code_point(line, at);
    if (c >= U'！' && c <= U'～') {
      char ascii = static_cast<char>(c - U'！' + U'!');
      out += ascii >= 'A' && ascii <= 'Z' ? static_cast<char>(ascii - 'A' + 'a') : ascii;
    } else if (c == U'。' && at < line.size() && is_alnum(line[at] | 0x20)) {
      out += '.';  // "xxx。com"
    } else if (c < 0x80) {
      out += c >= U'A' && c <= U'Z' ? static_cast<char>(c - U'A' + U'a') : static_cast<char>(c);
    } else {
      out.append(line.substr(from, at - from));
    }
  }
  return out;
}

bool has_domain_at(std::string_view text, std::size_t dot) {
  if (dot == 0 || !is_alnum(text[dot - 1])) return false;
  for (std::string_view domain : kDomains) {
    if (text.substr(dot + 1).starts_with(domain)) {
      const std::size_t end = dot + 1 + domain.size();
      if (end == text.size() || !is_alnum(text[end])) return true;
    }
  }
  return false;
}

bool sized_as_name(std::string_view text) {
  const std::size_t characters = scalar_count(text);
  return characters >= kMinNameCharacters && characters <= kMaxNameCharacters;
}

void add_name(SiteNames& site, std::string_view name) {
  name = trim_white_space(name);
  if (!sized_as_name(name) || name.find('\n') != std::string_view::npos) return;
  if (std::find(kHomeWords.begin(), kHomeWords.end(), name) != kHomeWords.end()) return;
  if (std::find(site.names.begin(), site.names.end(), name) == site.names.end())
    site.names.emplace_back(name);
}

}  // namespace

SiteNames site_names(const url::URL& page, std::string_view title, const std::vector<PageLink>& links) {
  SiteNames site;
  const std::string host = page.hostname();
  // A name is a word, not an address of digits.
  if (!host.empty() && host.find_first_not_of("0123456789.:[]") != std::string::npos) {
    std::vector<std::string_view> labels;
    for (std::size_t start = 0; start <= host.size();) {
      const std::size_t dot = std::min(host.find('.', start), host.size());
      labels.push_back(std::string_view(host).substr(start, dot - start));
      start = dot + 1;
    }
    labels.pop_back();  // the top-level domain
    for (std::string_view label : labels) {
      const bool digit = label.find_first_of("0123456789") != std::string_view::npos;
      if (label.size() < (digit ? 3u : 4u) || label.starts_with("xn--")) continue;
      if (std::find(kPlainLabels.begin(), kPlainLabels.end(), label) != kPlainLabels.end()) continue;
      site.labels.emplace_back(label);
    }
  }
  // Links to the home page carry the site's name.
  const std::string home = page.origin() + "/";
  for (const PageLink& link : links) {
    if (link.url == home || (link.url.size() + 1 == home.size() && home.starts_with(link.url)))
      add_name(site, link.text);
  }
  // "章名_书名_站名": the last of three parts, or of two when it reads as a site.
  const std::vector<std::string_view> parts = title_parts(title, kTitleSeparators);
  if (parts.size() >= 2) {
    const std::string_view last = parts.back();
    bool site_like = parts.size() >= 3;
    for (std::string_view ending : kSiteEndings) site_like = site_like || last.ends_with(ending);
    for (std::string_view word : kSiteWords)
      site_like = site_like || last.find(word) != std::string_view::npos;
    if (site_like) add_name(site, last);
  }
  return site;
}

bool holds_address(std::string_view line) {
  const std::string text = folded(line);
  if (text.find("www.") != std::string::npos || text.find("http") != std::string::npos) return true;
  for (std::size_t dot = text.find('.'); dot != std::string::npos; dot = text.find('.', dot + 1)) {
    if (has_domain_at(text, dot)) return true;
  }
  const std::size_t at = text.find('@');
  return at != std::string::npos && at > 0 && is_alnum(text[at - 1]) &&
         text.find('.', at) != std::string::npos;
}

bool speaks_for_site(std::string_view line, const SiteNames& site) {
  // A character takes at most four bytes: a long line is not counted through.
  if (line.size() > 4 * kMaxSiteLineCharacters || scalar_count(line) > kMaxSiteLineCharacters) return false;
  if (holds_address(line)) return true;
  const std::string text = folded(line);
  for (std::string_view word : kSelfWords) {
    if (text.find(word) != std::string::npos) return true;
  }
  for (const std::string& label : site.labels) {
    if (text.find(label) != std::string::npos) return true;
  }
  for (const std::string& name : site.names) {
    if (line.find(name) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace sornel::web::smart
