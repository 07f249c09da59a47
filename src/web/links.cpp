/*
 * Gathers a page's http and https links with their visible text, and recognises navigation links
 * by that text. collect_links resolves each a[href] through one url::Resolver built on the page's
 * address. find_link compares trimmed texts exactly against a keyword list. find_catalog_link
 * falls back to a substring search in short texts, lower-cased with an ICU case map.
 */
#include "web/links.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>

#include "text/ascii.h"
#include "text/unicode.h"
#include "web/element_text.h"
#include "web/words.h"

namespace sornel::web {

namespace {

bool in_link_trim_set(char32_t c) {
  switch (c) {
    case U'\u203A':
    case U'\u00BB':
    case U'\u2192':
    case U'>':
    case U'<':
    case U'[':
    case U']':
    case U'\u3010':
    case U'\u3011':
    case U'(':
    case U')':
    case U'\uFF08':
    case U'\uFF09':
    // Only the ASCII space is in the set; other whitespace is stripped beforehand by
    // trim_white_space.
    case U' ':
      return true;
    default:
      return false;
  }
}

// Unicode default lower-case mapping (full mapping, final sigma included).
class LowerCase {
 public:
  LowerCase() {
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale name selects root rules, with no language-specific mappings. If opening
    // fails, map_ stays null and texts pass through unchanged.
    map_.reset(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) map_.reset();
  }

  std::string operator()(std::string_view text) const {
    if (!map_) return std::string(text);
    // Starts with 16 spare bytes. A longer result reports U_BUFFER_OVERFLOW_ERROR with the length
    // it needs, out is resized to that length, and the second attempt fits.
    std::string out(text.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = ucasemap_utf8ToLower(map_.get(), out.data(), static_cast<int32_t>(out.size()),
                                            text.data(), static_cast<int32_t>(text.size()), &status);
      out.resize(static_cast<std::size_t>(length));
      // On any other error, the input is returned unchanged.
      if (status != U_BUFFER_OVERFLOW_ERROR) return U_SUCCESS(status) ? out : std::string(text);
    }
    return std::string(text);
  }

 private:
  struct Close {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
  };
  std::unique_ptr<UCaseMap, Close> map_;
};

}  // namespace

std::vector<html::Element> link_elements(const html::Document& document) {
  return document.select("a[href]");
}

bool is_http_or_https(std::string_view href) {
  // The serialization starts with the scheme and its ':'.
  return href.starts_with("http:") || href.starts_with("https:");
}

std::string link_target(const html::Element& anchor, url::Resolver& base) {
  std::optional<std::string> href = base.href(anchor.attribute("href").value_or(""));
  // "" marks the anchor as skipped; collect_links drops it.
  if (!href || !is_http_or_https(*href) || href->size() > kMaxLinkBytes) return {};
  return std::move(*href);
}

std::vector<PageLink> collect_links(const html::Document& document, const url::URL& base) {
  std::vector<PageLink> links;
  url::Resolver resolver(base);
  for (const html::Element& anchor : link_elements(document)) {
    std::string target = link_target(anchor, resolver);
    if (target.empty()) continue;
    links.push_back(PageLink{element_text(anchor), std::move(target)});
  }
  return links;
}

std::string_view trim_link_text(std::string_view text) {
  // Repeats until neither end changes. For example, "【 下一章 】" loses the brackets in the first
  // round and the spaces in the second, leaving "下一章".
  for (bool changed = true; changed && !text.empty();) {
    changed = false;
    std::size_t after_first = 0;
    if (in_link_trim_set(text::next_code_point(text, after_first))) {
      text.remove_prefix(after_first);
      changed = true;
    }
    if (text.empty()) break;
    // Steps back over UTF-8 continuation bytes to the lead byte of the last code point, so a
    // multi-byte mark such as » is tested whole.
    std::size_t last = text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    std::size_t at = last;
    if (in_link_trim_set(text::next_code_point(text, at))) {
      text.remove_suffix(text.size() - last);
      changed = true;
    }
  }
  return text;
}

std::string find_link(const std::vector<PageLink>& links, Keywords keywords) {
  for (const PageLink& link : links) {
    std::string_view text = trim_link_text(trim_white_space(link.text));
    for (std::string_view keyword : keywords) {
      // ASCII letters ignore case, so "Next Page" matches "next page"; CJK keywords must match
      // exactly.
      if (text::equals_ascii_case_insensitive(text, keyword)) return link.url;
    }
  }
  return {};
}

std::string find_catalog_link(const std::vector<PageLink>& links) {
  // An exact match anywhere in the list wins over an earlier link that only contains a keyword.
  if (std::string url = find_link(links, kCatalogKeywords); !url.empty()) return url;
  const LowerCase to_lower;
  std::vector<std::string> keywords;
  // Keywords go through the same mapping as the texts, so the substring test compares like with
  // like.
  for (std::string_view keyword : kCatalogKeywords) keywords.push_back(to_lower(keyword));
  for (const PageLink& link : links) {
    std::string_view trimmed = trim_white_space(link.text);
    // Lower-casing never shortens a text, so a long one cannot qualify.
    if (scalar_count(trimmed) > kShortLinkText) continue;
    std::string text = to_lower(trimmed);
    // Checked again because lower-casing can lengthen a text; İ, for example, becomes i plus a
    // combining dot.
    if (scalar_count(text) > kShortLinkText) continue;
    for (const std::string& keyword : keywords) {
      // A substring match, so "返回目录页" qualifies through "目录".
      if (text.find(keyword) != std::string::npos) return link.url;
    }
  }
  return {};
}

}  // namespace sornel::web
