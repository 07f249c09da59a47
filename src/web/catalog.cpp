#include "web/catalog.h"

#include <unordered_set>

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

Catalog extract_catalog(const html::Document& document, const url::URL& final_url,
                        const std::vector<PageLink>& links) {
  Catalog catalog;
  // Exact address text: a fragment or a trailing slash makes another chapter.
  std::unordered_set<std::string_view> seen;
  for (const PageLink& link : links) {
    std::string_view text = trim_white_space(link.text);
    if (!is_chapter_title(text)) continue;
    if (!seen.insert(link.url).second) continue;
    catalog.chapters.push_back(
        CatalogEntry{std::string(text::truncate_to_scalar_values(link.text, kMaxChapterTitle)), link.url});
  }
  catalog.title = first_text(document, {"h1", "title"});
  catalog.url = final_url.href();
  return catalog;
}

Catalog extract_catalog(const url::URL& final_url, std::string_view page_text) {
  html::Document document = parse_page(page_text);
  return extract_catalog(document, final_url, collect_links(document, final_url));
}

}  // namespace sornel::web
