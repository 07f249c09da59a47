#pragma once
// Internal to the decoders. Each decoder runs twice over its input: once to
// measure the UTF-8 it will produce, once to write it into a string of exactly
// that size, so a 20 MB text never needs more memory than its own length.
#include <cstddef>
#include <cstring>
#include <string>

namespace sornel::text::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

struct MeasuringSink {
  std::size_t size = 0;

  void ascii(const char*, std::size_t count) { size += count; }
  void code_point(char32_t c) { size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
};

struct WritingSink {
  char* out;

  void ascii(const char* from, std::size_t count) {
    std::memcpy(out, from, count);
    out += count;
  }
  void code_point(char32_t c) {
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (c >> 18));
      *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
};

// Runs `decoder(sink)` to measure, then to write.
template <typename Decoder>
std::string decode_exactly(Decoder&& decoder) {
  MeasuringSink measure;
  decoder(measure);
  std::string out(measure.size, '\0');
  WritingSink write{out.data()};
  decoder(write);
  return out;
}

}  // namespace sornel::text::detail
