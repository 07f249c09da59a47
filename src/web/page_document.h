#pragma once
// The parsed document of a downloaded page, as every extraction sees it.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "html/document.h"
#include "web/big_page_turn.h"

namespace sornel::web {

inline constexpr const char* kTooManyElements = "网页元素过多，无法提取正文。";
// A downloaded page's tree stops growing here: 4,000,000 empty paragraphs
// (12 MB) took over a gigabyte, and no chapter or catalog page comes near.
inline constexpr std::size_t kMaxPageElements = 1'000'000;

// A page's document with its turn at parsing (see BigPageTurn), and the
// page's text when it was handed over: both are freed before the turn ends.
class ParsedPage {
 public:
  ParsedPage(BigPageTurn turn, std::string text, html::Document document)
      : turn_(std::move(turn)), text_(std::move(text)), document_(std::move(document)) {}

  const html::Document& document() const { return document_; }
  // More than kMaxPageElements in a downloaded page: the fetch commands refuse it.
  bool too_many_elements() const { return document_.element_limit_reached(); }

 private:
  // Destroyed in reverse: the tree, the text, then the turn.
  BigPageTurn turn_;
  std::string text_;
  html::Document document_;
};

// NOTE: NUL bytes are removed before parsing. The parser library loses its
// place in the text after a NUL (characters dropped, repeated or cut in two),
// and in page text the HTML standard drops NULs anyway.
html::Document parse_page(std::string_view page_text);
// A downloaded page, whose text is not needed afterwards, with at most
// kMaxPageElements elements, parsed in its turn.
ParsedPage parse_downloaded_page(std::string&& page_text);

}  // namespace sornel::web
