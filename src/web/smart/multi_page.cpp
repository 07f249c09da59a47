#include "web/smart/multi_page.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "url/url.h"
#include "web/smart/learnt_lines.h"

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

}  // namespace

std::string continuation_url(const WebPage& page, bool says_it_continues) {
  for (const std::string* next : {&page.next_page_url, &page.next_chapter_url}) {
    if (next->empty() || *next == page.url) continue;
    if (says_it_continues || same_chapter(page.url, *next)) return *next;
  }
  return {};
}

Result<SmartPage> fetch_page_smart(const std::string& url, const DownloadOptions& options) {
  LearntLines& learnt = shared_learnt_lines();
  auto downloaded = download_page(url, options);
  if (!downloaded) return fail(downloaded.error());
  SmartPage first = extract_page_smart(downloaded->url, downloaded->text, &learnt);
  if (first.catalog) return first;

  std::unordered_set<std::string> seen{first.page.url, url};
  // What the later pages teach applies to the earlier ones too.
  std::vector<std::string> pieces{first.page.text};
  SmartPage last_page = first;
  while (!last_page.continuation_url.empty() && pieces.size() < kMaxChapterPages &&
         !seen.contains(last_page.continuation_url)) {
    seen.insert(last_page.continuation_url);
    auto next = download_page(last_page.continuation_url, options);
    if (!next) break;
    SmartPage more = extract_page_smart(next->url, next->text, &learnt);
    if (!seen.insert(more.page.url).second && more.page.url != last_page.continuation_url) break;
    pieces.push_back(more.page.text);
    last_page = std::move(more);
  }
  if (pieces.size() > 1) {
    const std::string host = url::parse(first.page.url) ? url::parse(first.page.url)->host() : std::string();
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
    first.page.next_page_url = last_page.page.next_page_url;
    first.page.next_chapter_url = last_page.page.next_chapter_url;
    first.continuation_url = last_page.continuation_url;
  }
  return first;
}

}  // namespace sornel::web::smart
