/*
 * Encodes a UTF-8 label in Punycode. The label is first decoded into code points, and its ASCII
 * code points are copied out in order, followed by a '-' when there are any. Each remaining code
 * point is then emitted in increasing order as a variable-length base-36 number that encodes a
 * delta. After each emitted code point, adapt recomputes the bias, which sets the digit thresholds
 * for the next number. Encoding fails on invalid UTF-8 or when delta would exceed 32 bits.
 */
#include "url/punycode.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace sornel::url {

namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;

// Digits 0 to 25 map to 'a' to 'z', and 26 to 35 map to '0' to '9'; for example, 27 gives '1'.
char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / num_points;
  std::uint32_t k = 0;
  // (36 - 1) * 26 / 2 = 455, so delta is divided by 35 until it is at most 455, with k growing by
  // 36 for each division.
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

}  // namespace

std::optional<std::string> punycode_encode(std::string_view label) {
  std::vector<std::uint32_t> input;
  const auto length = static_cast<int32_t>(label.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(label.data(), i, length, c);
    // U8_NEXT stores a negative code point for an ill-formed sequence.
    if (c < 0) return std::nullopt;
    input.push_back(static_cast<std::uint32_t>(c));
  }
  std::string output;
  for (std::uint32_t c : input) {
    if (c < 0x80) output += static_cast<char>(c);
  }
  const auto basic = static_cast<std::uint32_t>(output.size());
  std::uint32_t handled = basic;
  if (basic > 0) output += '-';
  std::uint32_t n = kInitialN;
  std::uint64_t delta = 0;
  std::uint32_t bias = kInitialBias;
  while (handled < input.size()) {
    std::uint32_t m = UINT32_MAX;
    for (std::uint32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // delta is 64-bit so that the product can exceed UINT32_MAX and be caught by the check below.
    delta += static_cast<std::uint64_t>(m - n) * (handled + 1);
    if (delta > UINT32_MAX) return std::nullopt;
    n = m;
    for (std::uint32_t c : input) {
      // Each code point below n adds one position to delta, and code points equal to n are
      // emitted.
      if (c < n && ++delta > UINT32_MAX) return std::nullopt;
      if (c != n) continue;
      std::uint64_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        // t is clamped to the range 1 to 26. With the initial bias of 72, k = 36 and k = 72 give
        // 1, and k = 108 gives 26 because 108 >= 98.
        const std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        if (q < t) break;
        output += encode_digit(static_cast<std::uint32_t>(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      output += encode_digit(static_cast<std::uint32_t>(q));
      // The first adaptation divides delta by the damp of 700, and every later one halves it.
      bias = adapt(static_cast<std::uint32_t>(delta), handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return output;
}

}  // namespace sornel::url
