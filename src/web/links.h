#pragma once
// The links of a page and the recognition of the five navigation links by
// their visible text alone.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"
#include "url/resolver.h"
#include "url/url.h"

namespace sornel::web {

struct PageLink {
  std::string text;  // element_text of the link
  std::string url;   // absolute http or https address, serialised

  bool operator==(const PageLink&) const = default;
};

using Keywords = std::span<const std::string_view>;

inline constexpr std::array<std::string_view, 3> kNextPageKeywords{"下一页", "下页", "next page"};
inline constexpr std::array<std::string_view, 4> kPreviousPageKeywords{"上一页", "上页", "previous page",
                                                                       "prev page"};
inline constexpr std::array<std::string_view, 5> kNextChapterKeywords{"下一章", "下章", "下一回", "下一节",
                                                                      "next chapter"};
inline constexpr std::array<std::string_view, 5> kPreviousChapterKeywords{"上一章", "上章", "上一回",
                                                                          "上一节", "previous chapter"};
inline constexpr std::array<std::string_view, 11> kCatalogKeywords{
    "章节目录", "全部章节", "返回目录",   "章节列表", "书籍目录",         "本书目录",
    "小说目录", "返回书页", "返回书籍页", "目录",     "table of contents"};

// Longer targets (serialised, in bytes) are not taken as links: no page
// needs one, and each would be stored and shown whole.
inline constexpr std::size_t kMaxLinkBytes = 8 * 1024;

// The second catalog pass only looks at texts this short (in characters).
inline constexpr std::size_t kShortLinkText = 24;

// Every a element with an href, in document order, whose target resolves
// against `base` to an http or https address of at most kMaxLinkBytes.
std::vector<PageLink> collect_links(const html::Document& document, const url::URL& base);

// The a[href] elements collect_links looks at, and the serialised target of
// one of them (resolved against the page's address), or "" when it is not an
// http or https address of at most kMaxLinkBytes.
std::vector<html::Element> link_elements(const html::Document& document);

// Whether a serialised address has the http or https scheme.
bool is_http_or_https(std::string_view href);
std::string link_target(const html::Element& anchor, url::Resolver& base);

// The url of the first link whose text, trimmed of whitespace and then of the
// link trim set, equals a keyword (ASCII letters compared without case); "".
std::string find_link(const std::vector<PageLink>& links, Keywords keywords);

// An exact catalog keyword anywhere first; else the first short link text
// that contains one after Unicode lower-casing; else "".
std::string find_catalog_link(const std::vector<PageLink>& links);

// Both ends stripped of "›»→><[]【】()（） " repeatedly (not of their left-pointing counterparts).
std::string_view trim_link_text(std::string_view text);

}  // namespace sornel::web
