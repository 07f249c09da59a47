#pragma once
// A fixed set of phrases found in one pass over a text. Each phrase of two or
// more bytes waits in a bucket chosen by its first two bytes, so a position
// costs one table look-up and only the few phrases of that bucket are compared;
// searching for each phrase in turn costs a pass per phrase.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sornel::web::smart {

class PhraseSet {
 public:
  // Phrases are numbered in the order given; none may be empty.
  explicit PhraseSet(const std::vector<std::string_view>& phrases);

  // Calls on_match(phrase number, byte position) for every occurrence of every
  // phrase, overlapping ones included, in order of position; stops early when
  // on_match returns false.
  template <typename OnMatch>
  void for_each_match(std::string_view text, OnMatch&& on_match) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size; ++at) {
      const unsigned char first = bytes[at];
      if ((starts_[first >> 6] >> (first & 63) & 1) == 0) continue;
      if (const std::int16_t single = single_byte_[first]; single >= 0) {
        if (!on_match(static_cast<std::size_t>(single), at)) return;
      }
      if (at + 1 == size) break;
      const std::size_t bucket = key(first, bytes[at + 1]);
      for (std::uint16_t i = bucket_start_[bucket]; i < bucket_start_[bucket + 1]; ++i) {
        const Entry& entry = entries_[i];
        if (entry.length <= size - at && std::memcmp(bytes + at, bytes_.data() + entry.offset, entry.length) == 0) {
          if (!on_match(static_cast<std::size_t>(entry.phrase), at)) return;
        }
      }
    }
  }

  // Whether any phrase occurs in the text.
  bool contains_any(std::string_view text) const {
    bool found = false;
    for_each_match(text, [&](std::size_t, std::size_t) {
      found = true;
      return false;
    });
    return found;
  }

 private:
  static constexpr std::size_t kBuckets = 4096;
  // Low six bits of each byte: lead bytes of CJK text differ in them, and
  // phrases that share a bucket are still compared whole.
  static std::size_t key(unsigned char first, unsigned char second) {
    return static_cast<std::size_t>(first & 0x3F) << 6 | (second & 0x3F);
  }

  struct Entry {
    std::uint32_t offset;  // into bytes_
    std::uint16_t length;
    std::uint16_t phrase;
  };

  std::string bytes_;           // every phrase, one after another
  std::vector<Entry> entries_;  // phrases of two or more bytes, ordered by bucket
  std::array<std::uint16_t, kBuckets + 1> bucket_start_{};
  std::array<std::int16_t, 256> single_byte_{};
  std::array<std::uint64_t, 4> starts_{};  // first bytes of any phrase
};

}  // namespace sornel::web::smart
