#include "web/smart/multi_page.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "url/url.h"
#include "web/page_document.h"
#include "web/smart/learnt_lines.h"
#include "web/smart/same_site.h"

namespace sornel::web::smart {

namespace {

struct Parts {
  std::string folder;  // origin and path up to the last '/'
  std::string stem;    // the last segment without its extension and page number
  std::string path;    // the whole path, without query
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<Parts> parts_of(const std::string& address) {
  auto url = url::parse(address);
  if (!url) return std::nullopt;
  const std::string path = url->pathname();
  const std::size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (std::size_t dot = last.rfind('.'); dot != std::string::npos) last.resize(dot);
  // "123_2", "123-2": the page number goes.
  std::size_t end = last.size();
  while (end > 0 && is_digit(last[end - 1])) --end;
  if (end > 1 && end < last.size() && (last[end - 1] == '_' || last[end - 1] == '-')) last.resize(end - 1);
  return Parts{url->origin() + path.substr(0, slash == std::string::npos ? 0 : slash + 1), last,
               url->origin() + path};
}

bool same_chapter(const std::string& here, const std::string& there) {
  auto a = parts_of(here);
  auto b = parts_of(there);
  if (!a || !b || a->folder != b->folder) return false;
  if (a->path == b->path) return true;  // the same page with another query: "?page=2"
  return !a->stem.empty() && a->stem == b->stem;
}

// A downloaded page read smartly; refused when it has too many elements.
Result<SmartPage> read_page(DownloadedPage&& downloaded, LearntLines* learnt) {
  const ParsedPage parsed = parse_page_smart(std::move(downloaded.text));
  if (parsed.too_many_elements()) return fail(kTooManyElements);
  return extract_page_smart(downloaded.url, parsed.document(), learnt);
}

// Pages compare without their fragment: "#top" of a joined page is that page.
std::string page_key(const std::string& address) {
  const std::optional<url::URL> parsed = url::parse(address);
  return parsed ? parsed->serialize(true) : address;
}

}  // namespace

std::string continuation_url(const WebPage& page, bool says_it_continues) {
  for (const std::string* next : {&page.next_page_url, &page.next_chapter_url}) {
    if (next->empty() || *next == page.url) continue;
    if (says_it_continues || same_chapter(page.url, *next)) return *next;
  }
  return {};
}

Result<SmartPage> fetch_page_smart(const std::string& url, const DownloadOptions& options,
                                   std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  LearntLines& learnt = shared_learnt_lines();
  auto downloaded = download_page(url, options);
  if (!downloaded) return fail(downloaded.error());
  const url::URL site = downloaded->url;
  auto read = read_page(std::move(*downloaded), &learnt);
  if (!read) return fail(read.error());
  SmartPage first = std::move(*read);
  if (first.catalog) return first;

  std::unordered_set<std::string> joined{page_key(first.page.url), page_key(url)};
  // The next-chapter links of the joined pages, last page last.
  std::vector<std::string> chapter_links{first.page.next_chapter_url};
  std::string next_page = first.page.next_page_url;  // the last joined page's
  std::string continuation = first.continuation_url;
  // What the later pages teach applies to the earlier ones too.
  std::vector<std::string> pieces{first.page.text};
  while (!continuation.empty() && pieces.size() < kMaxChapterPages && !joined.contains(page_key(continuation)) &&
         same_site(site, continuation)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    DownloadOptions limited = options;
    limited.time_limit = std::min(options.time_limit, left);
    auto next = download_page(continuation, limited);
    if (!next || !same_site(site, next->url)) break;
    // Redirected back into the chapter.
    const std::string arrived = next->url.serialize(true);
    if (joined.contains(arrived)) break;
    auto more = read_page(std::move(*next), &learnt);
    if (!more) break;
    // Only pages joined count: a link to one that failed still leads on.
    joined.insert(page_key(continuation));
    joined.insert(arrived);
    pieces.push_back(std::move(more->page.text));
    first.page.nesting_too_deep = first.page.nesting_too_deep || more->page.nesting_too_deep;
    chapter_links.push_back(std::move(more->page.next_chapter_url));
    next_page = std::move(more->page.next_page_url);
    continuation = std::move(more->continuation_url);
  }
  if (pieces.size() > 1) {
    const std::string host = site.host();
    first.page.text.clear();
    for (const std::string& text : pieces) {
      std::vector<std::string> lines;
      for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
      }
      for (const std::string& line : without_recurring_edges(learnt, host, std::move(lines))) {
        if (!first.page.text.empty()) first.page.text += '\n';
        first.page.text += line;
      }
    }
  }

  const auto into_joined = [&](const std::string& link) { return !link.empty() && joined.contains(page_key(link)); };
  WebPage& page = first.page;
  page.next_page_url = into_joined(next_page) ? "" : next_page;
  first.continuation_url = into_joined(continuation) ? "" : continuation;
  // The last page's next chapter, else the latest one a joined page gave.
  page.next_chapter_url.clear();
  for (auto link = chapter_links.rbegin(); link != chapter_links.rend(); ++link) {
    if (!link->empty() && !into_joined(*link)) {
      page.next_chapter_url = *link;
      break;
    }
  }
  if (into_joined(page.previous_page_url)) page.previous_page_url.clear();
  if (into_joined(page.previous_chapter_url)) page.previous_chapter_url.clear();
  return first;
}

}  // namespace sornel::web::smart
