#include "text/utf16.h"

#include <cstdint>

#include "text/utf8.h"
#include "text/utf8_sink.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SORNEL_TEXT_X86 1
#endif

namespace sornel::text {
namespace {

template <bool BigEndian>
inline char32_t code_unit_at(const unsigned char* p, std::size_t index) {
  p += 2 * index;
  return BigEndian ? (char32_t{p[0]} << 8 | p[1]) : (char32_t{p[1]} << 8 | p[0]);
}

// One step of the Encoding Standard's shared UTF-16 decoder, from unit `i`;
// returns the next unit. A lead surrogate followed by anything but a trail
// surrogate gives U+FFFD and that unit is read again. A lead surrogate at
// the very end sets `absorbs_odd_byte`: with an odd byte after it, the two
// are one error.
template <bool BigEndian, typename Sink>
inline std::size_t decode_one(const unsigned char* p, std::size_t units, std::size_t i, Sink& sink,
                              bool& absorbs_odd_byte) {
  const char32_t unit = code_unit_at<BigEndian>(p, i);
  if (unit < 0xD800 || unit > 0xDFFF) {
    sink.code_point(unit);
    return i + 1;
  }
  if (unit >= 0xDC00) {
    sink.code_point(detail::kReplacement);
    return i + 1;
  }
  if (i + 1 == units) {
    sink.code_point(detail::kReplacement);
    absorbs_odd_byte = true;
    return units;
  }
  const char32_t trail = code_unit_at<BigEndian>(p, i + 1);
  if (trail >= 0xDC00 && trail <= 0xDFFF) {
    sink.code_point(0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
    return i + 2;
  }
  sink.code_point(detail::kReplacement);
  return i + 1;
}

template <bool BigEndian, typename Sink>
void run_utf16_decoder(std::string_view bytes, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  bool absorbs_odd_byte = false;
  for (std::size_t i = 0; i < units;) i = decode_one<BigEndian>(p, units, i, sink, absorbs_odd_byte);
  if (bytes.size() % 2 != 0 && !absorbs_odd_byte) sink.code_point(detail::kReplacement);
}

#ifdef SORNEL_TEXT_X86

// The same decoder, 16 units at a time where a block holds no surrogate:
// measuring counts the units at or above 0x80 and 0x800; writing handles
// blocks of only ASCII and blocks of only three-byte characters (most
// Chinese text) in vector registers. Anything else takes the step above.
template <bool BigEndian>
__attribute__((target("avx2"))) inline __m256i load_units(const unsigned char* p, std::size_t index) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * index));
  if (!BigEndian) return v;
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5,
                                        4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  return _mm256_shuffle_epi8(v, swap);
}

// Lanes where unit >= limit, as 0xFFFF.
__attribute__((target("avx2"))) inline __m256i at_least(__m256i v, std::uint16_t limit) {
  const __m256i bound = _mm256_set1_epi16(static_cast<short>(limit));
  return _mm256_cmpeq_epi16(_mm256_max_epu16(v, bound), v);
}

__attribute__((target("avx2"))) inline bool has_surrogate(__m256i v) {
  const __m256i high = _mm256_and_si256(v, _mm256_set1_epi16(static_cast<short>(0xF800)));
  return !_mm256_testz_si256(_mm256_cmpeq_epi16(high, _mm256_set1_epi16(static_cast<short>(0xD800))),
                             _mm256_set1_epi8(-1));
}

template <bool BigEndian>
__attribute__((target("avx2"))) std::size_t measure_utf16_avx2(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  detail::MeasuringSink sink;
  bool absorbs_odd_byte = false;
  std::size_t i = 0;
  while (i < units) {
    if (i + 16 <= units) {
      const __m256i v = load_units<BigEndian>(p, i);
      if (!has_surrogate(v)) {
        const auto two = static_cast<unsigned>(_mm256_movemask_epi8(at_least(v, 0x80)));
        const auto three = static_cast<unsigned>(_mm256_movemask_epi8(at_least(v, 0x800)));
        sink.size += 16 + (__builtin_popcount(two) + __builtin_popcount(three)) / 2;
        i += 16;
        continue;
      }
    }
    i = decode_one<BigEndian>(p, units, i, sink, absorbs_odd_byte);
  }
  if (bytes.size() % 2 != 0 && !absorbs_odd_byte) sink.code_point(detail::kReplacement);
  return sink.size;
}

// Eight units of 0x800 and above, no surrogates, as 24 bytes of UTF-8; the
// stores run 4 bytes past them (the sink's slack).
__attribute__((target("avx2"))) inline void write_three_byte_8(__m128i units, char* out) {
  const __m256i u = _mm256_cvtepu16_epi32(units);
  const __m256i b0 = _mm256_or_si256(_mm256_srli_epi32(u, 12), _mm256_set1_epi32(0xE0));
  const __m256i b1 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(u, 6), _mm256_set1_epi32(0x3F)),
                                     _mm256_set1_epi32(0x80));
  const __m256i b2 = _mm256_or_si256(_mm256_and_si256(u, _mm256_set1_epi32(0x3F)), _mm256_set1_epi32(0x80));
  const __m256i words =
      _mm256_or_si256(b0, _mm256_or_si256(_mm256_slli_epi32(b1, 8), _mm256_slli_epi32(b2, 16)));
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed = _mm256_shuffle_epi8(words, pack);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
}

template <bool BigEndian>
__attribute__((target("avx2"))) char* write_utf16_avx2(std::string_view bytes, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  detail::WritingSink sink{out};
  bool absorbs_odd_byte = false;
  std::size_t i = 0;
  while (i < units) {
    if (i + 16 <= units) {
      const __m256i v = load_units<BigEndian>(p, i);
      if (_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
        const __m128i ascii = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sink.out), ascii);
        sink.out += 16;
        i += 16;
        continue;
      }
      if (!has_surrogate(v) &&
          static_cast<unsigned>(_mm256_movemask_epi8(at_least(v, 0x800))) == 0xFFFFFFFFu) {
        write_three_byte_8(_mm256_castsi256_si128(v), sink.out);
        write_three_byte_8(_mm256_extracti128_si256(v, 1), sink.out + 24);
        sink.out += 48;
        i += 16;
        continue;
      }
    }
    i = decode_one<BigEndian>(p, units, i, sink, absorbs_odd_byte);
  }
  if (bytes.size() % 2 != 0 && !absorbs_odd_byte) sink.code_point(detail::kReplacement);
  return sink.out;
}

template <bool BigEndian>
std::string decode_utf16_avx2(std::string_view bytes) {
  const std::size_t size = measure_utf16_avx2<BigEndian>(bytes);
  std::string out(size + detail::kSinkSlack, '\0');
  write_utf16_avx2<BigEndian>(bytes, out.data());
  out.resize(size);
  return out;
}

#endif

// At most three bytes of UTF-8 per code unit, and three for an odd byte.
template <bool BigEndian>
std::string decode_utf16(std::string_view bytes) {
#ifdef SORNEL_TEXT_X86
  if (detail::cpu_has_avx2()) return decode_utf16_avx2<BigEndian>(bytes);
#endif
  return detail::decode_bounded(3 * (bytes.size() / 2) + 3,
                                [&](auto& sink) { run_utf16_decoder<BigEndian>(bytes, sink); });
}

}  // namespace

std::string decode_utf16le(std::string_view bytes) { return decode_utf16<false>(bytes); }
std::string decode_utf16be(std::string_view bytes) { return decode_utf16<true>(bytes); }

namespace detail {
std::string decode_utf16le_scalar(std::string_view bytes) {
  return decode_bounded(3 * (bytes.size() / 2) + 3,
                        [&](auto& sink) { run_utf16_decoder<false>(bytes, sink); });
}
std::string decode_utf16be_scalar(std::string_view bytes) {
  return decode_bounded(3 * (bytes.size() / 2) + 3,
                        [&](auto& sink) { run_utf16_decoder<true>(bytes, sink); });
}
}  // namespace detail

}  // namespace sornel::text
