/*
 * Builds the tables that for_each_match reads: a bit mask of first bytes, a direct slot for each
 * single-byte phrase, and the longer phrases grouped by bucket, with all their bytes kept in one
 * string.
 */
#include "web/smart/phrase_set.h"

#include <algorithm>
#include <stdexcept>

namespace sornel::web::smart {

PhraseSet::PhraseSet(const std::vector<std::string_view>& phrases) {
  single_byte_.fill(-1);
  std::vector<std::pair<std::size_t, Entry>> keyed;
  std::uint16_t number = 0;
  for (std::string_view phrase : phrases) {
    // The 0x7FFF cap lets a phrase number fit single_byte_'s int16, and the size cap lets a length
    // fit Entry::length; breaking either limit throws.
    if (phrase.empty() || phrase.size() > 0xFFFF || number >= 0x7FFF) {
      throw std::invalid_argument("PhraseSet: empty or oversized phrase");
    }
    const auto first = static_cast<unsigned char>(phrase[0]);
    starts_[first >> 6] |= std::uint64_t{1} << (first & 63);
    if (phrase.size() == 1) {
      if (single_byte_[first] >= 0) throw std::invalid_argument("PhraseSet: repeated phrase");
      single_byte_[first] = static_cast<std::int16_t>(number);
    } else {
      keyed.emplace_back(key(first, static_cast<unsigned char>(phrase[1])),
                         Entry{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint16_t>(phrase.size()),
                               number});
    }
    bytes_.append(phrase);
    ++number;
  }
  // The sort is stable, so phrases of one bucket stay in the order given, and matches at one
  // position are reported in that order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t next = 0;
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    bucket_start_[bucket] = static_cast<std::uint16_t>(next);
    while (next < keyed.size() && keyed[next].first == bucket) ++next;
  }
  bucket_start_[kBuckets] = static_cast<std::uint16_t>(next);
  entries_.reserve(keyed.size());
  for (const auto& [bucket, entry] : keyed) entries_.push_back(entry);
}

}  // namespace sornel::web::smart
