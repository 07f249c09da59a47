#include "web/smart/smart_catalog.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "text/unicode.h"
#include "url/resolver.h"
#include "web/chapter_title.h"
#include "web/element_text.h"
#include "web/fetch.h"
#include "web/page_document.h"
#include "web/smart/catalog_order.h"
#include "web/smart/chapter_heading.h"
#include "web/smart/mojibake.h"
#include "web/smart/smart_page.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// Wrappers of one list item: a link inside them belongs to the list around them.
// Numbered links the smart reading may leave out (a block of newest
// chapters, another book's chapters beside the list); more lost means the
// list itself was missed.
constexpr std::size_t kMaxDroppedEntries = 20;

constexpr std::array kItemWrappers{"li"sv, "dd"sv, "dt"sv, "td"sv, "th"sv, "tr"sv, "tbody"sv, "thead"sv, "p"sv};

struct Link {
  std::string text;
  std::string url;
  std::string_view folder;  // of url: up to its last '/' before any query or fragment
  std::uint64_t list;       // the list it stands in and its section in that list
  bool numbered;
};

std::string_view folder_of(std::string_view url) {
  const std::size_t query = url.find_first_of("?#");
  if (query != std::string_view::npos) url = url.substr(0, query);
  const std::size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(0, slash + 1);
}

std::string without_fragment(std::string_view url) { return std::string(url.substr(0, url.find('#'))); }

std::uint32_t list_node(const VisibleTree& tree, std::uint32_t link) {
  const auto& nodes = tree.nodes();
  std::uint32_t at = nodes[link].parent;
  while (at != VisibleTree::kNone && nodes[at].parent != VisibleTree::kNone) {
    const auto& node = nodes[at];
    const std::string_view name = node.element.tag_name();
    const bool wrapper = node.role != Role::block ||
                         std::find(kItemWrappers.begin(), kItemWrappers.end(), name) != kItemWrappers.end();
    if (!wrapper) break;
    at = node.parent;
  }
  return at == VisibleTree::kNone ? 0 : at;
}

// The folder most links of `which` point into; ties go to the first seen.
template <typename Filter>
std::string_view main_folder(const std::vector<Link>& links, Filter which, std::size_t* count_out = nullptr) {
  std::unordered_map<std::string_view, std::size_t> counts;
  std::string_view best;
  std::size_t best_count = 0;
  for (const Link& link : links) {
    if (!which(link)) continue;
    const std::size_t count = ++counts[link.folder];
    if (count > best_count) {
      best = link.folder;
      best_count = count;
    }
  }
  if (count_out) *count_out = best_count;
  return best;
}

Catalog read_catalog(const html::Document& document, const VisibleTree& tree, const url::URL& final_url,
                     const std::vector<PageLink>& page_links) {
  Catalog catalog;
  catalog.title = first_text(document, {"h1", "title"});
  catalog.url = final_url.href();

  // The page itself and its links back to a catalog are never entries.
  std::unordered_set<std::string> own{without_fragment(catalog.url)};
  if (std::string back = find_catalog_link(page_links); !back.empty()) own.insert(without_fragment(back));

  std::vector<Link> links;
  const auto& nodes = tree.nodes();
  // A list may be cut into sections by dt or heading elements ("最新章节", then "正文").
  std::vector<std::uint32_t> dividers_before(nodes.size() + 1, 0);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    const bool divider = nodes[i].heading != 0 || nodes[i].element.tag_name() == "dt";
    dividers_before[i + 1] = dividers_before[i] + (divider ? 1 : 0);
  }
  auto list_of = [&](std::uint32_t link) -> std::uint64_t {
    const std::uint32_t list = list_node(tree, link);
    return (static_cast<std::uint64_t>(list) << 32) | (dividers_before[link] - dividers_before[list]);
  };
  url::Resolver resolver(final_url);
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].role != Role::link) continue;
    auto href = nodes[i].element.attribute("href");
    if (!href) continue;
    std::optional<std::string> target = resolver.href(*href);
    if (!target || !is_http_or_https(*target)) continue;
    std::string text = element_text(nodes[i].element);
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) continue;
    if (!find_link({PageLink{std::string(trimmed), ""}}, kCatalogKeywords).empty() ||
        trimmed == "目錄") {
      own.insert(without_fragment(*target));
      continue;
    }
    const bool numbered = is_chapter_heading(trimmed);
    links.push_back(Link{std::move(text), std::move(*target), {}, list_of(i), numbered});
  }
  std::erase_if(links, [&](const Link& link) { return own.contains(without_fragment(link.url)); });
  for (Link& link : links) link.folder = folder_of(link.url);  // views into the final strings

  // The book's folder: where its numbered entries point, else where the longest run of links points.
  std::size_t numbered_in_folder = 0;
  std::string_view book = main_folder(links, [](const Link& link) { return link.numbered; }, &numbered_in_folder);
  const std::size_t numbered_count =
      static_cast<std::size_t>(std::count_if(links.begin(), links.end(), [](const Link& l) { return l.numbered; }));

  // Runs: lists whose links mostly point into one folder.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> lists;
  for (std::size_t i = 0; i < links.size(); ++i) lists[links[i].list].push_back(i);
  std::unordered_set<std::uint64_t> runs;
  std::size_t longest_run = 0;
  std::string_view longest_folder;
  for (const auto& [list, members] : lists) {
    std::unordered_map<std::string_view, std::size_t> counts;
    std::string_view folder;
    std::size_t most = 0;
    for (std::size_t i : members) {
      if (++counts[links[i].folder] > most) {
        most = counts[links[i].folder];
        folder = links[i].folder;
      }
    }
    if (most < kMinChapterRun || most * 5 < members.size() * 4) continue;
    if (!book.empty() && folder != book) continue;
    runs.insert(list);
    if (most > longest_run) {
      longest_run = most;
      longest_folder = folder;
    }
  }
  if (book.empty()) book = longest_folder;
  if (book.empty()) return catalog;
  // Numbered entries elsewhere count too unless nearly all point into the book's folder.
  const bool only_book = numbered_in_folder * 5 >= numbered_count * 4;

  std::vector<std::size_t> entries;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const Link& link = links[i];
    if (without_fragment(link.url) == book) continue;
    const bool in_book = link.folder == book;
    if (link.numbered ? (in_book || !only_book) : (in_book && runs.contains(link.list))) entries.push_back(i);
  }

  // One entry per address: where it appears twice, the longer list keeps it.
  std::unordered_map<std::uint64_t, std::size_t> list_size;
  for (std::size_t i : entries) ++list_size[links[i].list];
  std::unordered_map<std::string_view, std::size_t> keep;
  for (std::size_t i : entries) {
    auto [it, inserted] = keep.try_emplace(links[i].url, i);
    if (!inserted && list_size[links[i].list] > list_size[links[it->second].list]) it->second = i;
  }
  for (std::size_t i : entries) {
    if (keep[links[i].url] != i) continue;
    catalog.chapters.push_back(
        CatalogEntry{std::string(text::truncate_to_scalar_values(links[i].text, kMaxChapterTitle)), links[i].url});
  }
  return catalog;
}

// The exact reading's entries, a repeated address standing where it stands
// last: a block of newest chapters above the list keeps no place of its own.
std::vector<CatalogEntry> exact_entries(const std::vector<PageLink>& page_links) {
  std::unordered_map<std::string_view, std::size_t> last;
  std::vector<const PageLink*> matching;
  for (const PageLink& link : page_links) {
    if (!is_chapter_title(trim_white_space(link.text))) continue;
    last[link.url] = matching.size();
    matching.push_back(&link);
  }
  std::vector<CatalogEntry> entries;
  for (std::size_t i = 0; i < matching.size(); ++i) {
    if (last[matching[i]->url] != i) continue;
    entries.push_back(CatalogEntry{std::string(text::truncate_to_scalar_values(matching[i]->text, kMaxChapterTitle)),
                                   matching[i]->url});
  }
  return entries;
}

// The order the page's controls say its list is in, when they say one thing.
ListedOrder order_of_controls(const VisibleTree& tree) {
  ListedOrder found = ListedOrder::unknown;
  for (const auto& text : tree.texts()) {
    if (text.data.size() > 64) continue;
    const ListedOrder said = order_by_control(text.data);
    if (said == ListedOrder::unknown) continue;
    if (found != ListedOrder::unknown && found != said) return ListedOrder::unknown;
    found = said;
  }
  return found;
}

}  // namespace

Catalog extract_catalog_smart(const html::Document& document, const VisibleTree& tree, const url::URL& final_url,
                              const std::vector<PageLink>& page_links) {
  Catalog catalog = read_catalog(document, tree, final_url, page_links);
  // The exact reading finds every chapter heading's link, hidden ones too;
  // a list that came out shorter lost chapters, not a block of newest ones.
  if (catalog.chapters.size() < page_links.size()) {
    std::vector<CatalogEntry> exact = exact_entries(page_links);
    if (exact.size() > catalog.chapters.size()) {
      std::unordered_set<std::string_view> found;
      for (const CatalogEntry& entry : catalog.chapters) found.insert(entry.url);
      const auto missing = static_cast<std::size_t>(std::count_if(
          exact.begin(), exact.end(), [&](const CatalogEntry& entry) { return !found.contains(entry.url); }));
      if (missing > kMaxDroppedEntries || missing >= catalog.chapters.size()) catalog.chapters = std::move(exact);
    }
  }
  put_in_reading_order(catalog.chapters, order_of_controls(tree));
  return catalog;
}

Catalog extract_catalog_smart(const url::URL& final_url, std::string_view page_text) {
  const std::optional<std::string> repaired = repair_mojibake(page_text);
  const html::Document document = parse_page(repaired ? *repaired : page_text);
  const VisibleTree tree(document);
  return extract_catalog_smart(document, tree, final_url, collect_links(document, final_url));
}

}  // namespace sornel::web::smart

namespace sornel::web::smart {

namespace {

Catalog read_catalog_smart(const html::Document& document, const url::URL& final_url, std::string* catalog_link) {
  const VisibleTree tree(document);
  const std::vector<PageLink> links = collect_links(document, final_url);
  if (catalog_link != nullptr) *catalog_link = find_catalog_link(links);
  return extract_catalog_smart(document, tree, final_url, links);
}

}  // namespace

Result<Catalog> fetch_catalog_smart(const std::string& url, const DownloadOptions& options) {
  return fetch_catalog_with(url, options, parse_page_smart, read_catalog_smart);
}

}  // namespace sornel::web::smart
