#pragma once
// Chapters a site cuts into several pages: whether a page goes on, and the
// whole chapter fetched page after page under one request.
#include <string>

#include "common/result.h"
#include "web/download.h"
#include "web/smart/smart_page.h"
#include "web/web_page.h"

namespace sornel::web::smart {

// A chapter is joined from at most this many pages.
inline constexpr std::size_t kMaxChapterPages = 20;

// The address of the page that continues the chapter, or "": the next-page
// link (or a next-chapter link, which some sites use for pages) when the page
// says the chapter goes on ("本章未完", "第1/3页"), or when that address is
// this page's own with a page number ("123.html" to "123_2.html", "?page=2").
std::string continuation_url(const WebPage& page, bool says_it_continues);

// Downloads one page and extracts it smartly; when the chapter goes on,
// downloads its further pages one after another (each under the same limits)
// and joins their texts. Navigation comes from the first page (previous) and
// the last (next). Fails only with the first download's message; a later page
// that fails ends the chapter there.
Result<SmartPage> fetch_page_smart(const std::string& url, const DownloadOptions& options = {});

}  // namespace sornel::web::smart
