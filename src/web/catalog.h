#pragma once
// A book's chapter list taken from the links of one page.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"
#include "url/url.h"
#include "web/links.h"

namespace sornel::web {

// An entry's title keeps at most this many characters of the link text.
inline constexpr std::size_t kMaxChapterTitle = 180;

struct CatalogEntry {
  std::string title;
  std::string url;

  bool operator==(const CatalogEntry&) const = default;
};

struct Catalog {
  std::string title;  // "" when the page has no heading: no default here
  std::string url;
  std::vector<CatalogEntry> chapters;

  bool operator==(const Catalog&) const = default;
};

nlohmann::ordered_json to_json(const CatalogEntry& entry);
nlohmann::ordered_json to_json(const Catalog& catalog);

// Never fails: a page without chapter links gives an empty list.
Catalog extract_catalog(const url::URL& final_url, std::string_view page_text);
Catalog extract_catalog(const html::Document& document, const url::URL& final_url);

// The same over a page already parsed, with its links already collected.
Catalog extract_catalog(const html::Document& document, const url::URL& final_url,
                        const std::vector<PageLink>& links);

}  // namespace sornel::web
