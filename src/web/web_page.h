#pragma once
// The record fetch_page answers: every field always present, "" when not found.
#include <nlohmann/json.hpp>
#include <string>

namespace sornel::web {

inline constexpr const char* kDefaultTitle = "网页正文";

struct WebPage {
  std::string title;
  std::string text;
  std::string url;
  std::string host;
  std::string book_title;  // always "": the interface derives its own
  std::string next_page_url;
  std::string previous_page_url;
  std::string next_chapter_url;
  std::string previous_chapter_url;
  std::string catalog_url;
  // The page nested deeper than the parser follows, so text after that point
  // is missing. Sent as "nestingTooDeep": true only then, so every other
  // record keeps its ten keys.
  bool nesting_too_deep = false;

  bool operator==(const WebPage&) const = default;
};

// The keys in the order the interface receives them.
nlohmann::ordered_json to_json(const WebPage& page);

}  // namespace sornel::web
