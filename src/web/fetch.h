#pragma once
// The two commands the interface calls for web novels. Both block; run them
// on worker threads. Calls share nothing and may run at the same time.
#include <functional>
#include <string>

#include "common/result.h"
#include "html/document.h"
#include "web/catalog.h"
#include "web/download.h"
#include "web/page_document.h"
#include "web/web_page.h"

namespace sornel::web {

// Downloads one chapter page and extracts it; fails only with the download's message.
Result<WebPage> fetch_page(const std::string& url);
Result<WebPage> fetch_page(const std::string& url, const DownloadOptions& options);

// Downloads the page's chapter list and, when the page links to a separate
// table of contents, that page too; the longer list wins (ties to the first).
// Fails only when the first download fails; the second falls back silently.
Result<Catalog> fetch_catalog(const std::string& url);
Result<Catalog> fetch_catalog(const std::string& url, const DownloadOptions& options);

// A catalog read from a page's tree; when `catalog_link` is given (the first
// page only), it is set to the page's link to a separate table of contents.
using CatalogExtractor = std::function<Catalog(const html::Document& document, const url::URL& final_url,
                                               std::string* catalog_link)>;

// fetch_catalog's course over pages parsed and read the caller's way (exactly or the smart way).
Result<Catalog> fetch_catalog_with(const std::string& url, const DownloadOptions& options,
                                   ParsedPage (*parse)(std::string&&), const CatalogExtractor& extract);

}  // namespace sornel::web
