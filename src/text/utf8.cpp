#include "text/utf8.h"

#include <cstdint>
#include <cstring>

#include "text/utf8_sink.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SORNEL_TEXT_X86 1
#endif

namespace sornel::text {
namespace {

// Bounds of the second byte after a lead byte, per the well-formed
// sequences of the Encoding Standard's UTF-8 decoder: {needed, lower, upper};
// needed == 0 marks a byte that cannot start a sequence.
struct Lead {
  int needed;
  unsigned char lower;
  unsigned char upper;
};

inline Lead lead_of(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  return {0, 0, 0};
}

// The Encoding Standard's UTF-8 decoder over the whole input. A byte outside
// the expected range ends the sequence with one U+FFFD and is then read
// again on its own, which gives one U+FFFD per maximal invalid subpart.
template <typename Sink>
void run_utf8_decoder(std::string_view bytes, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = detail::ascii_run_length(p + i, n - i);
    if (run) {
      sink.ascii(bytes.data() + i, run);
      i += run;
      if (i == n) break;
    }
    const Lead lead = lead_of(p[i]);
    if (lead.needed == 0) {
      sink.code_point(detail::kReplacement);
      ++i;
      continue;
    }
    char32_t c = p[i] & (0xFF >> (lead.needed + 2));
    std::size_t at = i + 1;
    unsigned char lower = lead.lower;
    unsigned char upper = lead.upper;
    bool complete = true;
    for (int seen = 0; seen < lead.needed; ++seen, ++at) {
      if (at == n || p[at] < lower || p[at] > upper) {
        complete = false;
        break;
      }
      c = c << 6 | (p[at] & 0x3F);
      lower = 0x80;
      upper = 0xBF;
    }
    sink.code_point(complete ? c : detail::kReplacement);
    i = at;
  }
}

}  // namespace

namespace detail {

bool is_valid_utf8_scalar(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    i += detail::ascii_run_length(p + i, n - i);
    if (i == n) return true;
    const Lead lead = lead_of(p[i]);
    if (lead.needed == 0 || n - i <= static_cast<std::size_t>(lead.needed)) return false;
    if (p[i + 1] < lead.lower || p[i + 1] > lead.upper) return false;
    for (int k = 2; k <= lead.needed; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += lead.needed + 1;
  }
  return true;
}

#ifdef SORNEL_TEXT_X86

// Validation 32 bytes at a time by table lookups on the high and low nibbles
// of each byte and its predecessor: every rule of well-formed UTF-8 is one
// bit in three 16-entry tables whose AND is non-zero exactly on an error.
namespace {

// clang-format off
constexpr std::uint8_t kTooShort = 1 << 0;     // lead then a non-continuation
constexpr std::uint8_t kTooLong = 1 << 1;      // ASCII then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;    // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;     // F4 90..BF, F5..FF
constexpr std::uint8_t kSurrogate = 1 << 4;    // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;    // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6; // F5..FF 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;    // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;     // continuation after continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
// clang-format on

__attribute__((target("avx2"))) inline __m256i table16(std::uint8_t const (&t)[16]) {
  const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(lane);
}

template <int N>
__attribute__((target("avx2"))) inline __m256i prev(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

struct Avx2Validator {
  __m256i error = _mm256_setzero_si256();
  __m256i prev_input = _mm256_setzero_si256();
  __m256i prev_incomplete = _mm256_setzero_si256();
  __m256i byte_1_high, byte_1_low, byte_2_high, low_nibble, incomplete_max;

  __attribute__((target("avx2"))) Avx2Validator() {
    // clang-format off
    static constexpr std::uint8_t k1High[16] = {
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,
        kTooShort | kOverlong2,
        kTooShort,
        kTooShort | kOverlong3 | kSurrogate,
        kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    static constexpr std::uint8_t k1Low[16] = {
        kCarry | kOverlong3 | kOverlong2 | kOverlong4,
        kCarry | kOverlong2,
        kCarry, kCarry,
        kCarry | kTooLarge,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000};
    static constexpr std::uint8_t k2High[16] = {
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooShort, kTooShort, kTooShort, kTooShort};
    // clang-format on
    byte_1_high = table16(k1High);
    byte_1_low = table16(k1Low);
    byte_2_high = table16(k2High);
    low_nibble = _mm256_set1_epi8(0x0F);
    // A lead byte in the last three positions that its block cannot finish.
    incomplete_max = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                                      static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  }

  __attribute__((target("avx2"))) __m256i high_nibbles(__m256i v) const {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble);
  }

  __attribute__((target("avx2"))) void check(__m256i input) {
    if (_mm256_movemask_epi8(input) == 0) {
      // All ASCII: only a sequence left open by the previous block can fail.
      error = _mm256_or_si256(error, prev_incomplete);
      prev_incomplete = _mm256_setzero_si256();
      prev_input = input;
      return;
    }
    const __m256i prev1 = prev<1>(input, prev_input);
    const __m256i special = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(byte_1_high, high_nibbles(prev1)),
                         _mm256_shuffle_epi8(byte_1_low, _mm256_and_si256(prev1, low_nibble))),
        _mm256_shuffle_epi8(byte_2_high, high_nibbles(input)));
    // Two continuations in a row are right only two or three bytes after a
    // three- or four-byte lead.
    const __m256i prev2 = prev<2>(input, prev_input);
    const __m256i prev3 = prev<3>(input, prev_input);
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must_continue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(must_continue, special));
    prev_incomplete = _mm256_subs_epu8(input, incomplete_max);
    prev_input = input;
  }

  __attribute__((target("avx2"))) bool ok() const { return _mm256_testz_si256(error, error); }
};

}  // namespace

__attribute__((target("avx2"))) bool is_valid_utf8_avx2(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  Avx2Validator validator;
  std::size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    for (std::size_t k = 0; k < 128; k += 32) {
      validator.check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + k)));
    }
    if (!validator.ok()) return false;
  }
  for (; i + 32 <= n; i += 32) {
    validator.check(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
  }
  // The tail, padded with NUL; a block of NULs after it catches a sequence
  // cut off by the end of the input.
  alignas(32) char tail[32] = {};
  std::memcpy(tail, p + i, n - i);
  validator.check(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  validator.check(_mm256_setzero_si256());
  return validator.ok();
}

bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

#else

bool is_valid_utf8_avx2(std::string_view bytes) { return is_valid_utf8_scalar(bytes); }
bool cpu_has_avx2() { return false; }

#endif

}  // namespace detail

bool is_valid_utf8(std::string_view bytes) {
  static const auto validate =
      detail::cpu_has_avx2() ? detail::is_valid_utf8_avx2 : detail::is_valid_utf8_scalar;
  return validate(bytes);
}

std::string decode_utf8(std::string_view bytes) {
  // At most one U+FFFD (three bytes) for each byte read.
  return detail::decode_bounded(3 * bytes.size(), [&](auto& sink) { run_utf8_decoder(bytes, sink); });
}

}  // namespace sornel::text
