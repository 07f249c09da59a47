#include "web/fetch.h"

#include <utility>

#include "html/document.h"
#include "web/extract_page.h"
#include "web/links.h"
#include "web/page_document.h"

namespace sornel::web {

Result<WebPage> fetch_page(const std::string& url) { return fetch_page(url, DownloadOptions{}); }

Result<WebPage> fetch_page(const std::string& url, const DownloadOptions& options) {
  auto downloaded = download_page(url, options);
  if (!downloaded) return fail(downloaded.error());
  const ParsedPage parsed = parse_downloaded_page(std::move(downloaded->text));
  if (parsed.too_many_elements()) return fail(kTooManyElements);
  return extract_page(downloaded->url, parsed.document());
}

Result<Catalog> fetch_catalog(const std::string& url) { return fetch_catalog(url, DownloadOptions{}); }

Result<Catalog> fetch_catalog(const std::string& url, const DownloadOptions& options) {
  Catalog first;
  std::string catalog_url;
  {
    // Scoped: the first page's text and tree are gone before the second download.
    auto first_page = download_page(url, options);
    if (!first_page) return fail(first_page.error());
    const ParsedPage parsed = parse_downloaded_page(std::move(first_page->text));
    if (parsed.too_many_elements()) return fail(kTooManyElements);
    const html::Document& document = parsed.document();
    const std::vector<PageLink> links = collect_links(document, first_page->url);
    first = extract_catalog(document, first_page->url, links);
    catalog_url = find_catalog_link(links);
  }
  // Only one further page: the second page's own catalog link is not followed.
  if (catalog_url.empty() || catalog_url == first.url) return first;

  auto second_page = download_page(catalog_url, options);
  if (!second_page) return first;
  const ParsedPage parsed = parse_downloaded_page(std::move(second_page->text));
  if (parsed.too_many_elements()) return first;
  Catalog second = extract_catalog(parsed.document(), second_page->url);
  if (second.chapters.size() > first.chapters.size()) return second;
  return first;
}

}  // namespace sornel::web
