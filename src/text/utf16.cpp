#include "text/utf16.h"

#include <cstdint>

#include "text/utf8_sink.h"

namespace sornel::text {
namespace {

template <bool BigEndian>
inline char32_t code_unit_at(const unsigned char* p) {
  return BigEndian ? (char32_t{p[0]} << 8 | p[1]) : (char32_t{p[1]} << 8 | p[0]);
}

// The Encoding Standard's shared UTF-16 decoder. A lead surrogate followed by
// anything but a trail surrogate gives U+FFFD and that unit is read again; an
// odd last byte or a lead surrogate at the very end give one U+FFFD together.
template <bool BigEndian, typename Sink>
void run_utf16_decoder(std::string_view bytes, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  const bool odd = bytes.size() % 2 != 0;
  std::size_t i = 0;
  while (i < units) {
    const char32_t unit = code_unit_at<BigEndian>(p + 2 * i);
    ++i;
    if (unit < 0xD800 || unit > 0xDFFF) {
      sink.code_point(unit);
      continue;
    }
    if (unit >= 0xDC00) {
      sink.code_point(detail::kReplacement);
      continue;
    }
    if (i == units) {
      // A pending lead surrogate and an odd byte at the end are one error.
      sink.code_point(detail::kReplacement);
      return;
    }
    const char32_t trail = code_unit_at<BigEndian>(p + 2 * i);
    if (trail >= 0xDC00 && trail <= 0xDFFF) {
      sink.code_point(0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00));
      ++i;
    } else {
      sink.code_point(detail::kReplacement);
    }
  }
  if (odd) sink.code_point(detail::kReplacement);
}

}  // namespace

// At most three bytes of UTF-8 per code unit, and three for an odd byte.
std::string decode_utf16le(std::string_view bytes) {
  return detail::decode_bounded(3 * (bytes.size() / 2) + 3,
                                [&](auto& sink) { run_utf16_decoder<false>(bytes, sink); });
}

std::string decode_utf16be(std::string_view bytes) {
  return detail::decode_bounded(3 * (bytes.size() / 2) + 3,
                                [&](auto& sink) { run_utf16_decoder<true>(bytes, sink); });
}

}  // namespace sornel::text
