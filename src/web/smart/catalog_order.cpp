#include "web/smart/catalog_order.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "web/element_text.h"
#include "web/smart/chapter_number.h"
#include "web/words.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// Controls name the order they switch to.
constexpr std::array kToOldestFirst{"正序"sv, "升序"sv, "顺序"sv, "順序"sv, "从旧到新"sv, "從舊到新"sv};
constexpr std::array kToNewestFirst{"倒序"sv, "降序"sv, "逆序"sv, "反序"sv, "从新到旧"sv, "從新到舊"sv};
// A control is a word and perhaps an arrow or a bracket.
constexpr std::size_t kMaxControlCharacters = 8;

}  // namespace

ListedOrder order_by_numbers(const std::vector<CatalogEntry>& entries) {
  std::size_t up = 0;
  std::size_t down = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> previous;
  std::optional<std::uint32_t> volume;  // a chapter without one is in the last volume named
  for (const CatalogEntry& entry : entries) {
    const ChapterNumber number = chapter_number(entry.title);
    if (number.volume) volume = number.volume;
    if (!number.chapter) continue;
    // Lists without volumes compare by chapter alone.
    const std::pair<std::uint32_t, std::uint32_t> key{number.volume ? *number.volume : volume.value_or(0),
                                                      *number.chapter};
    if (previous && key != *previous) {
      // A volume named only in some titles is no step to count.
      if (key.first == previous->first || (number.volume && volume)) ++(key > *previous ? up : down);
    }
    previous = key;
  }
  if (up + down < kMinOrderSteps) return ListedOrder::unknown;
  if (down > up * 2) return ListedOrder::newest_first;
  if (up > down * 2) return ListedOrder::oldest_first;
  return ListedOrder::unknown;
}

ListedOrder order_by_control(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty() || scalar_count(text) > kMaxControlCharacters) return ListedOrder::unknown;
  // Offering the oldest first means the list shows the newest first now.
  for (std::string_view word : kToOldestFirst) {
    if (text.find(word) != std::string_view::npos) return ListedOrder::newest_first;
  }
  for (std::string_view word : kToNewestFirst) {
    if (text.find(word) != std::string_view::npos) return ListedOrder::oldest_first;
  }
  return ListedOrder::unknown;
}

void put_in_reading_order(std::vector<CatalogEntry>& entries, ListedOrder control) {
  ListedOrder order = order_by_numbers(entries);
  if (order == ListedOrder::unknown) order = control;
  if (order == ListedOrder::newest_first) std::reverse(entries.begin(), entries.end());
  if (order == ListedOrder::unknown) return;

  // A block of newest chapters before the list: entries numbered above the
  // first of the list, which starts with the lowest number so far and rises.
  std::vector<std::optional<std::pair<std::uint32_t, std::uint32_t>>> keys;
  const std::size_t reach = std::min(entries.size(), kMaxLeadingBlock + 2);
  std::optional<std::uint32_t> volume;
  for (std::size_t i = 0; i < reach; ++i) {
    const ChapterNumber number = chapter_number(entries[i].title);
    if (number.volume) volume = number.volume;
    keys.push_back(number.chapter ? std::optional(std::pair{volume.value_or(0), *number.chapter})
                                  : std::nullopt);
  }
  std::size_t start = 0;
  for (std::size_t i = 1; i + 1 < reach && i <= kMaxLeadingBlock; ++i) {
    if (!keys[i] || !keys[i + 1] || *keys[i + 1] <= *keys[i]) continue;
    bool below_all = true;
    for (std::size_t j = 0; j < i && below_all; ++j) below_all = keys[j] && *keys[j] > *keys[i];
    if (below_all) {
      start = i;
      break;
    }
  }
  if (start == 0) return;
  // Numbers the list holds already are the same chapters; later ones come after it.
  std::pair<std::uint32_t, std::uint32_t> highest{0, 0};
  std::optional<std::uint32_t> list_volume;
  for (std::size_t i = start; i < entries.size(); ++i) {
    const ChapterNumber number = chapter_number(entries[i].title);
    if (number.volume) list_volume = number.volume;
    if (number.chapter) highest = std::max(highest, std::pair{list_volume.value_or(0), *number.chapter});
  }
  std::vector<std::size_t> later;
  for (std::size_t j = 0; j < start; ++j) {
    if (*keys[j] > highest) later.push_back(j);
  }
  std::sort(later.begin(), later.end(), [&](std::size_t a, std::size_t b) { return *keys[a] < *keys[b]; });
  std::vector<CatalogEntry> moved;
  for (std::size_t j : later) moved.push_back(std::move(entries[j]));
  entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(start));
  for (CatalogEntry& entry : moved) entries.push_back(std::move(entry));
}

}  // namespace sornel::web::smart
