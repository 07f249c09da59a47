#pragma once
// The reading order of a chapter list. Many sites list the newest chapter
// first; the entries' (volume, chapter) numbers tell, read step by step, so
// that a list whose chapter numbers start again in each volume still reads
// as one order. Where the numbers do not tell, the page's own order
// controls do: a page that offers "正序" alone lists the newest first.
#include <string_view>
#include <vector>

#include "web/catalog.h"

namespace sornel::web::smart {

// Steps between numbered neighbours needed before the numbers decide.
inline constexpr std::size_t kMinOrderSteps = 3;

// A block of newest chapters standing before the list holds at most this many.
inline constexpr std::size_t kMaxLeadingBlock = 20;

enum class ListedOrder { unknown, oldest_first, newest_first };

// What the numbers of the entries say about their order.
ListedOrder order_by_numbers(const std::vector<CatalogEntry>& entries);

// What one short text of a page says about the order of its list when it is
// an order control ("正序", "倒序↓"): a control offers the other order.
ListedOrder order_by_control(std::string_view text);

// Reverses a list listed newest first: by its numbers, else by `control`;
// then a block of newest chapters left before the list goes, its chapters
// that the list lacks coming after the list.
void put_in_reading_order(std::vector<CatalogEntry>& entries, ListedOrder control);

}  // namespace sornel::web::smart
