#include "text/gb18030.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "text/gb18030_index.h"
#include "text/large_string.h"
#include "text/utf8_sink.h"

namespace sornel::text {
namespace {

inline bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Two-byte codes by lead and trail byte, already in UTF-8: one load per
// character and no separate test of either byte. Indexed from lead 0x80, so
// that 0x80 and 0xFF fall on empty rows. Length 0 where the pair is not a
// two-byte code (digits start four-byte codes, other bytes are errors).
constexpr std::size_t kTableSize = std::size_t{128} * 256;

inline unsigned table_index(unsigned lead, unsigned trail) { return (lead - 0x80) << 8 | trail; }

const detail::Utf8Code* two_byte_codes() {
  static const auto* table = [] {
    auto* codes = new detail::Utf8Code[kTableSize]();
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const unsigned offset = trail < 0x7F ? 0x40 : 0x41;
        codes[table_index(lead, trail)] =
            detail::utf8_code(detail::kIndexGb18030[(lead - 0x81) * 190 + (trail - offset)]);
      }
    }
    return codes;
  }();
  return table;
}

// Everything but ASCII and two-byte codes, from p[i]; returns where to go on.
template <typename Sink>
std::size_t decode_uncommon(const unsigned char* p, std::size_t n, std::size_t i, Sink& sink) {
  const unsigned char lead = p[i];
  if (lead == 0x80) {
    sink.code_point(0x20AC);
    return i + 1;
  }
  if (lead == 0xFF || i + 1 == n) {
    // At the end of input a pending lead is one error.
    sink.code_point(detail::kReplacement);
    return i + 1;
  }
  const unsigned char second = p[i + 1];
  if (!in(second, 0x30, 0x39)) {
    // Not a two-byte code: an ASCII second byte is put back and read on its own.
    sink.code_point(detail::kReplacement);
    return i + (second < 0x80 ? 1 : 2);
  }
  if (i + 2 == n) {
    sink.code_point(detail::kReplacement);
    return n;
  }
  const unsigned char third = p[i + 2];
  if (!in(third, 0x81, 0xFE)) {
    // The second and third bytes are put back: the digit is ASCII again.
    sink.code_point(detail::kReplacement);
    return i + 1;
  }
  if (i + 3 == n) {
    sink.code_point(detail::kReplacement);
    return n;
  }
  const unsigned char fourth = p[i + 3];
  if (!in(fourth, 0x30, 0x39)) {
    // second, third and fourth go back; second is an ASCII digit.
    sink.code_point(detail::kReplacement);
    return i + 1;
  }
  const std::uint32_t pointer =
      (lead - 0x81) * (10 * 126 * 10) + (second - 0x30) * (10 * 126) + (third - 0x81) * 10 + (fourth - 0x30);
  const auto code_point = index_gb18030_ranges_code_point(pointer);
  sink.code_point(code_point ? *code_point : detail::kReplacement);
  return i + 4;
}

// The UTF-8 length of each two-byte code alone, 32 KiB: measuring runs
// from the first-level cache.
const std::uint8_t* two_byte_lengths() {
  static const auto* table = [] {
    const detail::Utf8Code* codes = two_byte_codes();
    auto* lengths = new std::uint8_t[kTableSize];
    for (std::size_t k = 0; k < kTableSize; ++k) lengths[k] = codes[k].length;
    return lengths;
  }();
  return table;
}

// The gb18030 decoder of the Encoding Standard, reading ahead instead of
// keeping first/second/third bytes: a sequence that breaks off is one
// U+FFFD, and decoding resumes at the byte the standard puts back.
// Decodes the sequences that start before `stop`, from `from` (a sequence
// start) on, and returns where the next starts: the last may run up to three
// bytes past `stop`. Nothing is carried from one call to the next.
template <typename Sink>
std::size_t run_gb18030_decoder(std::string_view bytes, std::size_t from, std::size_t stop, Sink& result) {
  // A local sink: its output pointer cannot alias the bytes it writes, so it stays in a register.
  Sink sink = result;
  const detail::Utf8Code* codes = two_byte_codes();
  const std::uint8_t* lengths = two_byte_lengths();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = from;
  // Every byte but the last has a byte after it; the last is read below.
  while (i < stop && i + 1 < n) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      const std::size_t run = detail::ascii_run_length(p + i, stop - i);
      sink.ascii(bytes.data() + i, run);
      i += run;
      continue;
    }
    const unsigned index = table_index(lead, p[i + 1]);
    if constexpr (std::is_same_v<Sink, detail::MeasuringSink>) {
      if (const std::uint8_t length = lengths[index]) {
        sink.size += length;
        i += 2;
        continue;
      }
    } else {
      const detail::Utf8Code code = codes[index];
      if (code.length != 0) {
        sink.code(code);
        i += 2;
        continue;
      }
    }
    i = decode_uncommon(p, n, i, sink);
  }
  if (i < stop && i + 1 == n) {
    if (p[i] < 0x80) {
      sink.ascii(bytes.data() + i, 1);
    } else {
      decode_uncommon(p, n, i, sink);
    }
    i = n;
  }
  result = sink;
  return i;
}

}  // namespace

std::optional<char32_t> index_gb18030_code_point(std::uint32_t pointer) {
  if (pointer >= kGb18030IndexSize || detail::kIndexGb18030[pointer] == 0) return std::nullopt;
  return detail::kIndexGb18030[pointer];
}

std::optional<char32_t> index_gb18030_ranges_code_point(std::uint32_t pointer) {
  // 1. Pointers between the BMP and the supplementary planes, and past them, have none.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
  // 2. A code that GB18030 moved; the ranges run through it.
  if (pointer == 7457) return 0xE7C7;
  // 3. The last entry at or before the pointer gives the run it belongs to.
  const auto* begin = detail::kIndexGb18030Ranges;
  const auto* end = begin + detail::kIndexGb18030RangesSize;
  const auto* after = std::upper_bound(
      begin, end, pointer,
      [](std::uint32_t value, const detail::IndexRange& range) { return value < range.pointer; });
  const auto& range = *(after - 1);
  return range.code_point + (pointer - range.pointer);
}

std::string decode_gb18030(std::string_view bytes) {
  // At most three bytes of UTF-8 for each byte read (the euro sign and U+FFFD
  // from one byte; four-byte codes give at most four).
  const std::size_t n = bytes.size();
  if (3 * n + detail::kSinkSlack <= detail::kSmallOutput) {
    return detail::decode_bounded(3 * n, [&](auto& sink) { run_gb18030_decoder(bytes, 0, n, sink); });
  }
  // A book: one pass in windows, each written into room made for its worst
  // case, inside a capacity that holds the worst case of the whole input.
  // Only what is written is ever touched; measuring first would read the
  // input twice.
  constexpr std::size_t kWindow = std::size_t{256} << 10;
  constexpr std::size_t kOverrun = 3;  // a sequence started in a window may end past it
  std::string out;
  reserve_large(out, 3 * (n + kOverrun) + detail::kSinkSlack);
  for (std::size_t i = 0; i < n;) {
    const std::size_t stop = std::min(n, i + kWindow);
    const std::size_t at = out.size();
    const std::size_t room = at + 3 * (stop + kOverrun - i) + detail::kSinkSlack;
    prefault_large(out, at, room);
    out.resize(room);
    detail::WritingSink sink{out.data() + at};
    i = run_gb18030_decoder(bytes, i, stop, sink);
    out.resize(static_cast<std::size_t>(sink.out - out.data()));
  }
  return out;
}

}  // namespace sornel::text
