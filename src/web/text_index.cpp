#include "web/text_index.h"

#include "web/words.h"

namespace sornel::web {

TextIndex::TextIndex(const html::Document& document) {
  byte_prefix_.push_back(0);
  character_prefix_.push_back(0);
  bool newline_pending = false;
  auto add_text = [&](std::string_view data) {
    scan_words(data, newline_pending, [&](std::string_view word, bool newline_before) {
      words_.push_back(word);
      newline_before_.push_back(newline_before);
      byte_prefix_.push_back(byte_prefix_.back() + word.size());
      character_prefix_.push_back(character_prefix_.back() + scalar_count(word));
    });
  };

  // Iterative pre-order walk: pages may nest elements tens of thousands deep.
  struct Frame {
    std::size_t position;
    std::vector<html::Node> children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  auto enter = [&](const html::Element& element) {
    std::size_t position = elements_.size();
    elements_.push_back(element);
    subtree_end_.push_back(0);
    first_word_.push_back(words_.size());
    end_word_.push_back(0);
    stack.push_back(Frame{position, element.children()});
  };
  enter(document.document_element());
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.children.size()) {
      subtree_end_[frame.position] = elements_.size();
      end_word_[frame.position] = words_.size();
      stack.pop_back();
      continue;
    }
    html::Node child = frame.children[frame.next++];
    if (child.kind() == html::NodeKind::text) {
      add_text(child.text());
    } else if (child.kind() == html::NodeKind::element) {
      enter(*child.element());  // invalidates `frame`
    }
  }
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
  return byte_prefix_[end] - byte_prefix_[first] + (end - first - 1);
}

std::uint64_t TextIndex::text_characters(std::size_t position) const {
  std::size_t first = first_word_[position], end = end_word_[position];
  if (first == end) return 0;
  return character_prefix_[end] - character_prefix_[first] + (end - first - 1);
}

std::string TextIndex::text(std::size_t position) const {
  std::string out;
  out.reserve(text_bytes(position));
  for (std::size_t word = first_word_[position]; word < end_word_[position]; ++word) {
    if (word != first_word_[position]) out += newline_before_[word] ? '\n' : ' ';
    out += words_[word];
  }
  return out;
}

TextIndex::SubtreeSums TextIndex::subtree_sums(const std::vector<std::int64_t>& weights) const {
  SubtreeSums sums(subtree_end_);
  sums.prefix_.resize(elements_.size() + 1, 0);
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    sums.prefix_[i + 1] = sums.prefix_[i] + (i < weights.size() ? weights[i] : 0);
  }
  return sums;
}

}  // namespace sornel::web
