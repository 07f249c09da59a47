#include "web/smart/content_block.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/unicode.h"
#include "text/utf8.h"
#include "web/words.h"

namespace sornel::web::smart {

namespace {

// Weights of the score; a block's own prose counts fully, a child block's half.
constexpr std::int64_t kMarkWeight = 3;
constexpr std::int64_t kBreakWeight = 10;

bool is_sentence_mark(char32_t c) {
  // Most characters of a chapter lie between the marks' ranges.
  if (c < 0x2018 || (c > 0x300D && c < 0xFF01)) return false;
  switch (c) {
    case U'，': case U'。': case U'！': case U'？': case U'；': case U'：': case U'…': case U'“':
    case U'”': case U'、': case U'‘': case U'’': case U'「': case U'」':
      return true;
    default:
      return false;
  }
}

struct Counts {
  std::int64_t characters = 0;
  std::int64_t marks = 0;
};

// Character by character, as next_code_point reads broken text too.
Counts count_decoding(std::string_view text) {
  Counts counts;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t index = 0;
  while (index < text.size()) {
    // Most of a chapter is three-byte characters: decoded here, as next_code_point would.
    const unsigned char lead = bytes[index];
    if (lead >= 0xE0 && lead < 0xF0 && text.size() - index >= 3 && (bytes[index + 1] & 0xC0) == 0x80 &&
        (bytes[index + 2] & 0xC0) == 0x80) {
      const char32_t c = char32_t{lead & 0x0Fu} << 12 | char32_t{bytes[index + 1] & 0x3Fu} << 6 |
                         char32_t{bytes[index + 2] & 0x3Fu};
      index += 3;
      // Only these lead bytes start a White_Space character of three bytes.
      if (lead <= 0xE3 && text::is_white_space(c)) continue;
      ++counts.characters;
      counts.marks += is_sentence_mark(c);
      continue;
    }
    if (std::size_t space = white_space_length(text, index)) {
      index += space;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte < 0x80) {
      ++counts.characters;
      counts.marks += byte == '.' || byte == ',' || byte == '!' || byte == '?' || byte == '"';
      ++index;
      continue;
    }
    const char32_t c = text::next_code_point(text, index);
    ++counts.characters;
    counts.marks += is_sentence_mark(c);
  }
  return counts;
}

bool is_ascii_mark(unsigned char byte) {
  return byte == '.' || byte == ',' || byte == '!' || byte == '?' || byte == '"';
}

// Whether a byte may start white space or a sentence mark: ASCII below '@',
// C2, E1-E3 and EF. Every other byte lies inside an ordinary character.
bool may_start_space_or_mark(unsigned char byte) {
  return byte < 0x40 || byte == 0xC2 || (byte >= 0xE1 && byte <= 0xE3) || byte == 0xEF;
}

// Well-formed text (as the parser gives): its characters are its code points
// less its white space, so only the bytes that may start either need a look,
// found sixteen at a time where the processor allows.
Counts count(std::string_view text) {
  if (!text::is_valid_utf8(text)) return count_decoding(text);
  Counts counts;
  counts.characters = static_cast<std::int64_t>(scalar_count(text));
  const auto look = [&](std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (white_space_length(text, at) != 0) {
      --counts.characters;
    } else if (byte < 0x80) {
      counts.marks += is_ascii_mark(byte);
    } else {
      counts.marks += is_sentence_mark(text::next_code_point(text, at));
    }
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t index = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x3F), c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i e1 = _mm_set1_epi8(static_cast<char>(0xE1)), e1_span = _mm_set1_epi8(0xE3 - 0xE1);
  const __m128i ef = _mm_set1_epi8(static_cast<char>(0xEF));
  for (; index + 16 <= text.size(); index += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index));
    const __m128i from_e1 = _mm_sub_epi8(block, e1);
    const __m128i candidates =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(block, below), block), _mm_cmpeq_epi8(block, c2)),
                     _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(from_e1, e1_span), from_e1), _mm_cmpeq_epi8(block, ef)));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(candidates)); mask != 0; mask &= mask - 1) {
      look(index + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; index < text.size(); ++index) {
    if (may_start_space_or_mark(bytes[index])) look(index);
  }
  return counts;
}

}  // namespace

std::size_t sentence_marks(std::string_view text) { return static_cast<std::size_t>(count(text).marks); }

std::optional<std::uint32_t> choose_content_block(const VisibleTree& tree) {
  const auto& nodes = tree.nodes();
  if (nodes.empty()) return std::nullopt;
  // The block each node's text belongs to: paragraphs and inline runs give theirs to the block around them.
  std::vector<std::uint32_t> holder(nodes.size());
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    holder[i] = node.paragraph && node.parent != VisibleTree::kNone ? holder[node.parent] : i;
  }
  std::vector<std::int64_t> prose(nodes.size(), 0), links(nodes.size(), 0), value(nodes.size(), 0);
  for (const auto& text : tree.texts()) {
    const Counts counts = count(text.data);
    const std::uint32_t block = holder[text.parent];
    if (nodes[text.parent].link != VisibleTree::kNone) {
      links[block] += counts.characters;
    } else {
      prose[block] += counts.characters;
      value[block] += counts.characters + kMarkWeight * counts.marks;
    }
  }
  for (std::uint32_t i = 1; i < nodes.size(); ++i) {
    if (nodes[i].role == Role::line_break || (nodes[i].paragraph && nodes[i].role == Role::block)) {
      value[holder[nodes[i].parent]] += kBreakWeight;
    }
  }
  // A block's score: its own value and half of each child block's.
  std::vector<std::int64_t> score = value, prose_in = prose, links_in = links;
  for (std::uint32_t i = 1; i < nodes.size(); ++i) {
    if (holder[i] != i || nodes[i].parent == VisibleTree::kNone) continue;
    const std::uint32_t up = holder[nodes[i].parent];
    score[up] += value[i] / 2;
    prose_in[up] += prose[i] / 2;
    links_in[up] += links[i] / 2;
  }
  std::optional<std::uint32_t> best;
  std::int64_t best_score = 0;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    if (holder[i] != i || prose_in[i] < kMinContentCharacters) continue;
    // Link text takes its share off: a menu scores nothing however long.
    const std::int64_t total = prose_in[i] + links_in[i];
    const std::int64_t adjusted = score[i] * prose_in[i] / (total == 0 ? 1 : total);
    if (!best || adjusted > best_score) {
      best = i;
      best_score = adjusted;
    }
  }
  return best;
}

std::vector<BlockLine> block_lines(const VisibleTree& tree, std::uint32_t node) {
  const auto& nodes = tree.nodes();
  const auto& events = tree.events();
  const std::uint32_t first = nodes[node].first_event;
  const std::uint32_t end = nodes[node].end_event;
  // Without any structure, the source's own line feeds are the only paragraph breaks.
  bool structured = false;
  for (std::uint32_t i = node + 1; i < nodes[node].end && !structured; ++i) {
    structured = nodes[i].role == Role::line_break || nodes[i].role == Role::block;
  }

  std::vector<BlockLine> lines;
  BlockLine line;
  bool space_pending = false;
  std::uint32_t child = VisibleTree::kNone;  // the block's child being walked
  auto flush = [&] {
    if (line.characters > 0) lines.push_back(std::move(line));
    line = BlockLine{};
    space_pending = false;
  };
  for (std::uint32_t e = first; e < end; ++e) {
    const auto& event = events[e];
    if (event.kind != VisibleTree::Event::Kind::text) {
      const Role role = nodes[event.index].role;
      if (role == Role::block || (role == Role::line_break && event.kind == VisibleTree::Event::Kind::enter)) flush();
      if (nodes[event.index].parent == node) {
        child = event.kind == VisibleTree::Event::Kind::enter ? event.index : VisibleTree::kNone;
      }
      continue;
    }
    const auto& text = tree.texts()[event.index];
    const bool in_link = nodes[text.parent].link != VisibleTree::kNone;
    std::string_view data = text.data;
    std::size_t index = 0;
    while (index < data.size()) {
      if (std::size_t space = white_space_length(data, index)) {
        if (!structured && data[index] == '\n') {
          flush();
        } else {
          space_pending = true;
        }
        index += space;
        continue;
      }
      const std::size_t start = index;
      index = word_end(data, index);
      // The first byte counts even when it continues a broken character.
      const std::size_t characters = 1 + scalar_count(data.substr(start + 1, index - start - 1));
      if (space_pending && line.characters > 0) line.text += ' ';
      space_pending = false;
      if (line.characters == 0) {
        line.child = child;
      } else if (line.child != child) {
        line.child = VisibleTree::kNone;
      }
      line.text.append(data.substr(start, index - start));
      line.characters += characters;
      if (in_link) line.link_characters += characters;
    }
  }
  flush();
  return lines;
}

}  // namespace sornel::web::smart
