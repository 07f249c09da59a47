/*
 * Runs the two fetch commands: download, parse with the element cap, then extract.
 * fetch_catalog_with reads the first page and asks the extractor for its catalog link, then
 * fetches at most one more page and returns whichever catalog has more chapters. The parse
 * function and the extractor are passed in, so read_catalog here and other readings share the same
 * download and fallback course.
 */
#include "web/fetch.h"

#include <utility>

#include "html/document.h"
#include "web/extract_page.h"
#include "web/links.h"
#include "web/page_document.h"

namespace sornel::web {

namespace {

Catalog read_catalog(const html::Document& document, const url::URL& final_url, std::string* catalog_link) {
  // The second page's links are not kept: its chapters are read straight off the tree.
  if (catalog_link == nullptr) return extract_catalog(document, final_url);
  // The links are collected once and serve both the catalog link and extract_catalog.
  const std::vector<PageLink> links = collect_links(document, final_url);
  *catalog_link = find_catalog_link(links);
  return extract_catalog(document, final_url, links);
}

}  // namespace

Result<WebPage> fetch_page(const std::string& url) { return fetch_page(url, DownloadOptions{}); }

Result<WebPage> fetch_page(const std::string& url, const DownloadOptions& options) {
  auto downloaded = download_page(url, options);
  if (!downloaded) return fail(downloaded.error());
  const ParsedPage parsed = parse_downloaded_page(std::move(downloaded->text));
  // A page over kMaxPageElements fails with kTooManyElements, not with a download message.
  if (parsed.too_many_elements()) return fail(kTooManyElements);
  return extract_page(downloaded->url, parsed.document());
}

Result<Catalog> fetch_catalog(const std::string& url) { return fetch_catalog(url, DownloadOptions{}); }

Result<Catalog> fetch_catalog(const std::string& url, const DownloadOptions& options) {
  return fetch_catalog_with(url, options, parse_downloaded_page, read_catalog);
}

Result<Catalog> fetch_catalog_with(const std::string& url, const DownloadOptions& options,
                                   ParsedPage (*parse)(std::string&&), const CatalogExtractor& extract) {
  Catalog first;
  std::string catalog_url;
  {
    // Scoped: the first page's text and tree are gone before the second download.
    auto first_page = download_page(url, options);
    if (!first_page) return fail(first_page.error());
    const ParsedPage parsed = parse(std::move(first_page->text));
    if (parsed.too_many_elements()) return fail(kTooManyElements);
    // Also sets catalog_url to the first page's table-of-contents link, or leaves it "".
    first = extract(parsed.document(), first_page->url, &catalog_url);
  }
  // Only one further page: the second page's own catalog link is not followed.
  if (catalog_url.empty() || catalog_url == first.url) return first;

  auto second_page = download_page(catalog_url, options);
  // Any failure on the second page returns the first catalog, not an error.
  if (!second_page) return first;
  const ParsedPage parsed = parse(std::move(second_page->text));
  if (parsed.too_many_elements()) return first;
  Catalog second = extract(parsed.document(), second_page->url, nullptr);
  // Strictly more chapters is needed, so 50 against 50 keeps the first catalog.
  if (second.chapters.size() > first.chapters.size()) return second;
  return first;
}

}  // namespace sornel::web
