#include "web/catalog.h"

#include <cstdint>
#include <functional>
#include <string_view>

#include "text/unicode.h"
#include "web/chapter_title.h"
#include "web/element_text.h"
#include "web/page_document.h"

namespace sornel::web {

nlohmann::ordered_json to_json(const CatalogEntry& entry) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["title"] = entry.title;
  json["url"] = entry.url;
  return json;
}

nlohmann::ordered_json to_json(const Catalog& catalog) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["title"] = catalog.title;
  json["url"] = catalog.url;
  nlohmann::ordered_json chapters = nlohmann::ordered_json::array();
  for (const CatalogEntry& entry : catalog.chapters) chapters.push_back(to_json(entry));
  json["chapters"] = std::move(chapters);
  return json;
}

namespace {

// Keeps the first entry of each address, in order. Addresses compare by their
// exact text (a fragment or a trailing slash makes another chapter). Catalogs
// hold tens of thousands of links, so the table is larger than the caches: it
// holds 8-byte slots, and the slot for an entry a few places ahead is
// requested from memory while the current one is looked up.
void drop_repeated_addresses(std::vector<CatalogEntry>& entries) {
  const std::size_t count = entries.size();
  std::vector<std::size_t> hashes(count);
  for (std::size_t i = 0; i < count; ++i) hashes[i] = std::hash<std::string_view>{}(entries[i].url);
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  const std::size_t mask = size - 1;
  // A slot: the top bits of the hash above, the kept entry's index + 1 below (0: empty).
  constexpr int kIndexBits = 40;
  constexpr std::uint64_t kIndexMask = (std::uint64_t{1} << kIndexBits) - 1;
  std::vector<std::uint64_t> slots(size);
  constexpr std::size_t kAhead = 8;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(&slots[hashes[i + kAhead] & mask]);
    const std::uint64_t tag = static_cast<std::uint64_t>(hashes[i]) & ~kIndexMask;
    bool repeated = false;
    for (std::size_t at = hashes[i] & mask;; at = (at + 1) & mask) {
      const std::uint64_t slot = slots[at];
      if (slot == 0) {
        slots[at] = tag | (kept + 1);
        break;
      }
      if ((slot & ~kIndexMask) == tag && entries[(slot & kIndexMask) - 1].url == entries[i].url) {
        repeated = true;
        break;
      }
    }
    if (repeated) continue;
    if (kept != i) entries[kept] = std::move(entries[i]);
    ++kept;
  }
  entries.resize(kept);
}

bool is_chapter_link_text(std::string_view text) { return is_chapter_title(trim_white_space(text)); }

std::string chapter_title(std::string_view link_text) {
  return std::string(text::truncate_to_scalar_values(link_text, kMaxChapterTitle));
}

}  // namespace

Catalog extract_catalog(const html::Document& document, const url::URL& final_url,
                        const std::vector<PageLink>& links) {
  Catalog catalog;
  for (const PageLink& link : links) {
    if (is_chapter_link_text(link.text))
      catalog.chapters.push_back(CatalogEntry{chapter_title(link.text), link.url});
  }
  drop_repeated_addresses(catalog.chapters);
  catalog.title = text::shorten(first_text(document, {"h1", "title"}), kMaxTitle);
  catalog.url = final_url.href();
  return catalog;
}

Catalog extract_catalog(const url::URL& final_url, std::string_view page_text) {
  return extract_catalog(parse_page(page_text), final_url);
}

Catalog extract_catalog(const html::Document& document, const url::URL& final_url) {
  // The same as over collect_links, without keeping every link of the page:
  // the address is only resolved for a link whose text reads as a chapter.
  const std::vector<html::Element> anchors = link_elements(document);
  Catalog catalog;
  catalog.chapters.reserve(anchors.size());
  url::Resolver resolver(final_url);
  for (const html::Element& anchor : anchors) {
    std::string text = element_text(anchor);
    if (!is_chapter_link_text(text)) continue;
    std::string target = link_target(anchor, resolver);
    if (target.empty()) continue;
    // A text of at most that many bytes holds at most that many characters.
    if (text.size() > kMaxChapterTitle)
      text.resize(text::truncate_to_scalar_values(text, kMaxChapterTitle).size());
    catalog.chapters.push_back(CatalogEntry{std::move(text), std::move(target)});
  }
  drop_repeated_addresses(catalog.chapters);
  catalog.title = text::shorten(first_text(document, {"h1", "title"}), kMaxTitle);
  catalog.url = final_url.href();
  return catalog;
}

}  // namespace sornel::web
