#pragma once
// Chapters a site cuts into several pages: whether a page goes on, and the
// whole chapter fetched page after page under one request.
#include <chrono>
#include <string>

#include "common/result.h"
#include "web/download.h"
#include "web/smart/smart_page.h"
#include "web/web_page.h"

namespace sornel::web::smart {

// A chapter is joined from at most this many pages, within this time in all
// (the first page included): each page may take the whole download limit.
inline constexpr std::size_t kMaxChapterPages = 20;
inline constexpr std::chrono::seconds kChapterTimeLimit{60};

// The address of the page that continues the chapter, or "": the next-page
// link (or a next-chapter link, which some sites use for pages) when the page
// says the chapter goes on ("本章未完", "第1/3页"), or when that address is
// this page's own with a page number ("123.html" to "123_2.html", "?page=2").
std::string continuation_url(const WebPage& page, bool says_it_continues);

// Downloads one page and extracts it smartly; when the chapter goes on,
// downloads its further pages on the same site (same_site) one after another
// and joins their texts, until `time_limit` has passed since the start, each
// download limited to what is left of it. Navigation comes from the first
// page (previous) and the last (next), and never points into a page already
// joined: after a cycle of pages the chapter's own next-chapter link is what
// remains. Fails only with the first page's message; a later page that fails
// or comes too late ends the chapter there.
Result<SmartPage> fetch_page_smart(const std::string& url, const DownloadOptions& options = {},
                                   std::chrono::milliseconds time_limit = kChapterTimeLimit);

}  // namespace sornel::web::smart
