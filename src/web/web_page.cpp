/*
 * to_json writes the ten string fields of a WebPage under camelCase keys in a fixed order. It adds
 * nestingTooDeep only when that flag is set.
 */
#include "web/web_page.h"

namespace sornel::web {

nlohmann::ordered_json to_json(const WebPage& page) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["title"] = page.title;
  json["text"] = page.text;
  json["url"] = page.url;
  json["host"] = page.host;
  json["bookTitle"] = page.book_title;
  json["nextPageUrl"] = page.next_page_url;
  json["previousPageUrl"] = page.previous_page_url;
  json["nextChapterUrl"] = page.next_chapter_url;
  json["previousChapterUrl"] = page.previous_chapter_url;
  json["catalogUrl"] = page.catalog_url;
  if (page.nesting_too_deep) json["nestingTooDeep"] = true;
  return json;
}

}  // namespace sornel::web
