/*
 * Builds one 256-entry lookup table per encode set at compile time, then percent-encodes byte by
 * byte from those tables. Decoding turns each "%" plus two hex digits into its byte. Lookups index
 * kTables by the EncodeSet value itself, so the array must list the sets in the enum's order.
 * UTF-8 validation and decoding are handed through to the text module.
 */
#include "url/percent_encoding.h"

#include <array>
#include <cstdint>

#include "text/percent_escape.h"
#include "text/utf8.h"

namespace sornel::url {

namespace {

using Table = std::array<bool, 256>;

constexpr Table make_table(EncodeSet set) {
  Table table{};
  for (int b = 0; b < 256; ++b) {
    // Every set starts from the C0 controls, DEL and every byte from 0x80 up, which covers the
    // UTF-8 bytes of all non-ASCII code points.
    table[b] = b < 0x20 || b > 0x7E;
  }
  auto add = [&table](std::string_view chars) {
    for (char c : chars) table[static_cast<unsigned char>(c)] = true;
  };
  // Each set is the previous one plus a few code points, as the standard builds them.
  if (set == EncodeSet::C0Control) return table;
  // Fragment branches off the chain after C0Control and takes a backtick, which Query and
  // SpecialQuery lack; the later sets only get a backtick at the Path step.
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

// The index of each table must equal its EncodeSet value, and the eight entries match the enum's
// eight members.
constexpr std::array<Table, 8> kTables = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded),
};

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) { return kTables[static_cast<std::size_t>(set)][byte]; }

void utf8_percent_encode(std::string_view input, EncodeSet set, std::string& output, bool space_as_plus) {
  const Table& table = kTables[static_cast<std::size_t>(set)];
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    // The space test comes before the table, because the form-urlencoded set contains space; "a b"
    // therefore becomes "a+b" and not "a%20b".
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
    // A negative result means no valid escape starts at i, so the byte is copied; on success i
    // also skips the two hex digits, so "%41%4" gives "A%4".
    if (const int byte = text::escaped_byte_at(input, i); byte >= 0) {
      output += static_cast<char>(byte);
      i += 2;
    } else {
      output += input[i];
    }
  }
  return output;
}

bool is_valid_utf8(std::string_view bytes) { return text::is_valid_utf8(bytes); }

std::string utf8_decode_without_bom(std::string_view bytes) { return text::decode_utf8(bytes); }

}  // namespace sornel::url
