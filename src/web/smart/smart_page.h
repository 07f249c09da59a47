#pragma once
// A chapter page read as a reader reads it: the block that holds the chapter
// chosen by its content, site furniture left out, the chapter heading as the
// title, mojibake repaired; and whether the page is a catalog or a chapter
// that goes on on a further page.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "html/document.h"
#include "url/url.h"
#include "web/catalog.h"
#include "web/page_document.h"
#include "web/web_page.h"

namespace sornel::web::smart {

// A page with at least this many chapter entries, less prose than
// kCatalogProsePerEntry characters per entry, fewer sentence marks than
// kMaxCatalogMarks and no link to a next or previous chapter is a catalog.
inline constexpr std::size_t kMinCatalogEntries = 8;
inline constexpr std::size_t kCatalogProsePerEntry = 40;
inline constexpr std::size_t kMaxCatalogMarks = 100;

struct SmartPage {
  WebPage page;
  std::optional<Catalog> catalog;  // when the address is itself a catalog
  std::string continuation_url;    // the next page of the same chapter, or ""

  bool operator==(const SmartPage&) const = default;
};

// The record the interface receives: the WebPage keys, then "catalog" when the page is one.
nlohmann::ordered_json to_json(const SmartPage& page);

class LearntLines;

// Never fails, like extract_page. With `learnt`, lines the site repeats at
// the ends of its pages go, and this page's ends are learnt.
SmartPage extract_page_smart(const url::URL& final_url, std::string_view page_text, LearntLines* learnt = nullptr);
SmartPage extract_page_smart(const url::URL& final_url, const html::Document& document, LearntLines* learnt = nullptr);

// A downloaded page parsed for the smart reading: mojibake repaired first.
ParsedPage parse_page_smart(std::string&& page_text);

}  // namespace sornel::web::smart
