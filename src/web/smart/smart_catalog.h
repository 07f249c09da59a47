#pragma once
// A book's chapter list read as a reader reads a catalog page: entries
// numbered in any common style, and the plain-named entries that stand in a
// long run of sibling links into the same book; a block of newest chapters
// that repeats entries of the full list is dropped; the page's own catalog
// link is never an entry; document order is kept.
#include <string_view>
#include <vector>

#include "common/result.h"
#include "html/document.h"
#include "url/url.h"
#include "web/catalog.h"
#include "web/download.h"
#include "web/links.h"
#include "web/smart/visible_tree.h"

namespace sornel::web::smart {

// Sibling links into one folder make a run of chapters from this many on.
inline constexpr std::size_t kMinChapterRun = 10;

// As fetch_catalog, with the smart reading of both pages.
Result<Catalog> fetch_catalog_smart(const std::string& url, const DownloadOptions& options = {});

// Never fails: a page without chapter links gives an empty list.
Catalog extract_catalog_smart(const url::URL& final_url, std::string_view page_text);

// The same over a page already parsed; `links` are collect_links of the document.
Catalog extract_catalog_smart(const html::Document& document, const VisibleTree& tree, const url::URL& final_url,
                              const std::vector<PageLink>& links);

}  // namespace sornel::web::smart
