#pragma once
// One walk over a parsed document that answers element_text lengths, and the
// number of matches of a selector inside an element, in constant time per
// element. extract_page scores up to 180 candidates that may all nest inside
// each other; computed one by one their texts would cost the page size each.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "html/document.h"

namespace sornel::web {

class TextIndex {
 public:
  explicit TextIndex(const html::Document& document);

  std::size_t element_count() const { return elements_.size(); }
  const html::Element& element(std::size_t position) const { return elements_[position]; }

  // Positions (in document order) of `matches`, which must be elements of this
  // document listed in document order, as select() returns them.
  std::vector<std::size_t> positions(const std::vector<html::Element>& matches) const;

  // Of element_text(element at `position`):
  std::uint64_t text_bytes(std::size_t position) const;
  std::uint64_t text_characters(std::size_t position) const;
  std::string text(std::size_t position) const;

  // Per-element weights summed over subtrees: `weights` holds one value per
  // element position; the result gives the sum over an element and its descendants.
  class SubtreeSums {
   public:
    std::int64_t operator()(std::size_t position) const {
      return prefix_[end_[position]] - prefix_[position];
    }

   private:
    friend class TextIndex;
    std::vector<std::int64_t> prefix_;
    const std::vector<std::size_t>& end_;
    explicit SubtreeSums(const std::vector<std::size_t>& end) : end_(end) {}
  };
  SubtreeSums subtree_sums(const std::vector<std::int64_t>& weights) const;

 private:
  std::vector<html::Element> elements_;   // document order (pre-order)
  std::vector<std::size_t> subtree_end_;  // one past the last descendant's position
  std::vector<std::size_t> first_word_;   // words of the subtree: [first_word_, end_word_)
  std::vector<std::size_t> end_word_;
  std::vector<std::string_view> words_;
  std::vector<bool> newline_before_;             // separator before each word
  std::vector<std::uint64_t> byte_prefix_;       // bytes of words_[0, i)
  std::vector<std::uint64_t> character_prefix_;  // scalar values of words_[0, i)
};

}  // namespace sornel::web
