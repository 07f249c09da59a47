/*
 * Indexes a document in one pre-order TreeWalker pass from the document element. Each element's
 * subtree becomes a contiguous range of element positions, [position, subtree_end), and a
 * contiguous range of words, [first_word, end_word). Byte and character prefix sums over the words
 * turn a subtree's text length into two lookups plus one separator per gap between words. Subtree
 * weight sums use the same trick over element positions.
 */
#include "web/text_index.h"

#include "web/words.h"

namespace sornel::web {

namespace {

// One pre-order walk; the stack holds the positions of the open elements.
class IndexBuilder : public html::TreeWalker {
 public:
  IndexBuilder(std::vector<html::Element>& elements, std::vector<std::size_t>& subtree_end,
               std::vector<std::size_t>& first_word, std::vector<std::size_t>& end_word,
               std::vector<std::string_view>& words, std::vector<bool>& newline_before,
               std::vector<std::uint64_t>& byte_prefix, std::vector<std::uint64_t>& character_prefix)
      : elements_(elements),
        subtree_end_(subtree_end),
        first_word_(first_word),
        end_word_(end_word),
        words_(words),
        newline_before_(newline_before),
        byte_prefix_(byte_prefix),
        character_prefix_(character_prefix) {}

  void enter(const html::Element& element) override {
    // open_ remembers this element's position so leave can fill in its end values.
    open_.push_back(elements_.size());
    elements_.push_back(element);
    subtree_end_.push_back(0);
    first_word_.push_back(words_.size());
    end_word_.push_back(0);
  }

  void leave(const html::Element&) override {
    const std::size_t position = open_.back();
    open_.pop_back();
    subtree_end_[position] = elements_.size();
    end_word_[position] = words_.size();
  }

  void text(std::string_view data) override {
    // newline_pending_ is carried across every text node of the walk. A line feed at the end of
    // one node therefore marks the first word of the next node, even across element boundaries.
    scan_words(data, newline_pending_, [&](std::string_view word, bool newline_before) {
      words_.push_back(word);
      newline_before_.push_back(newline_before);
      // back() is always valid, because the constructor seeds both prefix vectors with 0 before
      // the walk.
      byte_prefix_.push_back(byte_prefix_.back() + word.size());
      character_prefix_.push_back(character_prefix_.back() + scalar_count(word));
    });
  }

 private:
  std::vector<html::Element>& elements_;
  std::vector<std::size_t>& subtree_end_;
  std::vector<std::size_t>& first_word_;
  std::vector<std::size_t>& end_word_;
  std::vector<std::string_view>& words_;
  std::vector<bool>& newline_before_;
  std::vector<std::uint64_t>& byte_prefix_;
  std::vector<std::uint64_t>& character_prefix_;
  std::vector<std::size_t> open_;
  bool newline_pending_ = false;
};

}  // namespace

TextIndex::TextIndex(const html::Document& document) {
  // The leading 0 makes prefix[i] the total over words [0, i).
  byte_prefix_.push_back(0);
  character_prefix_.push_back(0);
  IndexBuilder builder(elements_, subtree_end_, first_word_, end_word_, words_, newline_before_, byte_prefix_,
                       character_prefix_);
  document.document_element().walk(builder);
}

std::vector<std::size_t> TextIndex::positions(const std::vector<html::Element>& matches) const {
  std::vector<std::size_t> out;
  out.reserve(matches.size());
  std::size_t position = 0;
  for (const html::Element& match : matches) {
    while (position < elements_.size() && !(elements_[position] == match)) ++position;
    if (position == elements_.size()) break;  // not of this document, or out of order
    out.push_back(position);
  }
  return out;
}

std::uint64_t TextIndex::text_bytes(std::size_t position) const {
  std::size_t first = first_word_[position], end = end_word_[position];
  if (first == end) return 0;
  // Adjacent words are joined by one separator byte. For words "ab" and "cde", the result is 2 + 3
  // + 1 = 6.
  return byte_prefix_[end] - byte_prefix_[first] + (end - first - 1);
}

std::uint64_t TextIndex::text_characters(std::size_t position) const {
  std::size_t first = first_word_[position], end = end_word_[position];
  if (first == end) return 0;
  // A separator is a single character, either a blank or a line feed, so the count matches text().
  return character_prefix_[end] - character_prefix_[first] + (end - first - 1);
}

std::string TextIndex::text(std::size_t position) const {
  std::string out;
  out.reserve(text_bytes(position));
  for (std::size_t word = first_word_[position]; word < end_word_[position]; ++word) {
    // Each separator is a line feed when whitespace holding one preceded the word in the source,
    // otherwise a blank.
    if (word != first_word_[position]) out += newline_before_[word] ? '\n' : ' ';
    out += words_[word];
  }
  return out;
}

TextIndex::SubtreeSums TextIndex::subtree_sums(const std::vector<std::int64_t>& weights) const {
  // sums keeps a reference to subtree_end_, so it must not outlive this TextIndex.
  SubtreeSums sums(subtree_end_);
  sums.prefix_.resize(elements_.size() + 1, 0);
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    // Positions beyond weights count as 0. With weights {1, 2, 3}, where element 0's subtree ends
    // at 3, element 0 sums to prefix[3] - prefix[0] = 6.
    sums.prefix_[i + 1] = sums.prefix_[i] + (i < weights.size() ? weights[i] : 0);
  }
  return sums;
}

}  // namespace sornel::web
