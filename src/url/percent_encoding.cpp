#include "url/percent_encoding.h"

#include <array>
#include <cstdint>

#include "text/percent_escape.h"

namespace sornel::url {

namespace {

using Table = std::array<bool, 256>;

constexpr Table make_table(EncodeSet set) {
  Table table{};
  for (int b = 0; b < 256; ++b) {
    table[b] = b < 0x20 || b > 0x7E;
  }
  auto add = [&table](std::string_view chars) {
    for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  };
  // Each set is the previous one plus a few code points, as the standard builds them.
  if (set == EncodeSet::C0Control) return table;
  if (set == EncodeSet::Fragment) {
    add(" \"<>`");
    return table;
  }
  add(" \"#<>");
  if (set == EncodeSet::Query) return table;
  if (set == EncodeSet::SpecialQuery) {
    add("'");
    return table;
  }
  add("?^`{}");
  if (set == EncodeSet::Path) return table;
  add("/:;=@[\\]|");
  if (set == EncodeSet::Userinfo) return table;
  add("$%&+,");
  if (set == EncodeSet::Component) return table;
  add("!'()~");
  return table;
}

constexpr std::array<Table, 8> kTables = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded),
};

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is not one.
// The accepted ranges are the Encoding Standard's decoder's.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i, std::size_t* maximal_prefix) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  *maximal_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char b = byte(i + k);
    if (b < lower || b > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    *maximal_prefix = k + 1;
  }
  return needed + 1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return kTables[static_cast<std::size_t>(set)][byte]; }

void utf8_percent_encode(std::string_view input, EncodeSet set, std::string& output, bool space_as_plus) {
  const Table& table = kTables[static_cast<std::size_t>(set)];
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    if (space_as_plus && b == ' ') {
      output += '+';
    } else if (table[b]) {
      text::append_escaped_byte(output, b);
    } else {
      output += c;
    }
  }
}

std::string utf8_percent_encode(std::string_view input, EncodeSet set) {
  std::string output;
  output.reserve(input.size());
  utf8_percent_encode(input, set, output);
  return output;
}

std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (const int byte = text::escaped_byte_at(input, i); byte >= 0) {
      output += static_cast<char>(byte);
      i += 2;
    } else {
      output += input[i];
    }
  }
  return output;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  std::size_t prefix = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(bytes, i, &prefix);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_decode_without_bom(std::string_view bytes) {
  std::string output;
  output.reserve(bytes.size());
  std::size_t i = 0;
  std::size_t prefix = 0;
  while (i < bytes.size()) {
    const std::size_t n = utf8_sequence_length(bytes, i, &prefix);
    if (n == 0) {
      // One U+FFFD per maximal ill-formed prefix, as the standard's decoder emits.
      output += "\xEF\xBF\xBD";
      i += prefix;
    } else {
      output.append(bytes.substr(i, n));
      i += n;
    }
  }
  return output;
}

}  // namespace sornel::url
