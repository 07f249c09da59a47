#include "web/catalog.h"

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

// Addresses by their exact text (a fragment or a trailing slash makes another
// chapter), in one flat table: catalogs hold tens of thousands of links. The
// texts must outlive the set.
class AddressSet {
 public:
  explicit AddressSet(std::size_t expected) {
    std::size_t size = 16;
    while (size < 2 * expected) size *= 2;
    slots_.resize(size);
  }

  // False when the address is already there.
  bool insert(std::string_view address) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    std::string_view* slot = find(address);
    if (slot->data() != nullptr) return false;
    *slot = address;
    ++count_;
    return true;
  }

 private:
  // The slot holding `address`, or the empty one where it would go.
  std::string_view* find(std::string_view address) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(address)&mask;; i = (i + 1) & mask) {
      if (slots_[i].data() == nullptr || slots_[i] == address) return &slots_[i];
    }
  }

  void grow() {
    std::vector<std::string_view> old(slots_.size() * 2);
    old.swap(slots_);
    for (std::string_view address : old) {
      if (address.data() != nullptr) *find(address) = address;
    }
  }

  std::vector<std::string_view> slots_;  // a null data() marks an empty slot
  std::size_t count_ = 0;
};

bool is_chapter_link_text(std::string_view text) { return is_chapter_title(trim_white_space(text)); }

std::string chapter_title(std::string_view link_text) {
  return std::string(text::truncate_to_scalar_values(link_text, kMaxChapterTitle));
}

}  // namespace

Catalog extract_catalog(const html::Document& document, const url::URL& final_url,
                        const std::vector<PageLink>& links) {
  Catalog catalog;
  AddressSet seen(links.size());
  for (const PageLink& link : links) {
    if (!is_chapter_link_text(link.text) || !seen.insert(link.url)) continue;
    catalog.chapters.push_back(CatalogEntry{chapter_title(link.text), link.url});
  }
  catalog.title = text::shorten(first_text(document, {"h1", "title"}), kMaxTitle);
  catalog.url = final_url.href();
  return catalog;
}

Catalog extract_catalog(const url::URL& final_url, std::string_view page_text) {
  const html::Document document = parse_page(page_text);
  // The same as over collect_links, without keeping every link of the page:
  // the address is only resolved for a link whose text reads as a chapter.
  const std::vector<html::Element> anchors = link_elements(document);
  Catalog catalog;
  // Room for every link, so the entries (which the set points into) never move.
  catalog.chapters.reserve(anchors.size());
  AddressSet seen(anchors.size());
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
    if (!seen.insert(catalog.chapters.back().url)) catalog.chapters.pop_back();
  }
  catalog.title = text::shorten(first_text(document, {"h1", "title"}), kMaxTitle);
  catalog.url = final_url.href();
  return catalog;
}

}  // namespace sornel::web
