#pragma once
// Internal to the decoders: where they write their UTF-8.
//
// A decoder cannot know its output size before it has run, and the text of
// a 20 MB file must not cost more than its own length on top of the input.
// A large output is therefore measured by a first run and written by a
// second into a string of exactly that size; a small one is written once
// into room for the worst case.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/large_string.h"

namespace sornel::text::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// How many bytes from `p` on are ASCII, eight at a time.
inline std::size_t ascii_run_length(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// A code point already in UTF-8: `length` bytes of `bytes`; length 0 = none.
struct Utf8Code {
  char bytes[3];
  std::uint8_t length;
};
static_assert(sizeof(Utf8Code) == 4);

inline Utf8Code utf8_code(char32_t c) {
  if (c == 0) return {{0, 0, 0}, 0};
  if (c < 0x80) return {{static_cast<char>(c), 0, 0}, 1};
  if (c < 0x800) return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
  return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
           static_cast<char>(0x80 | (c & 0x3F))},
          3};
}

struct MeasuringSink {
  std::size_t size = 0;

  void ascii(const char*, std::size_t count) { size += count; }
  void code(Utf8Code code) { size += code.length; }
  void code_point(char32_t c) { size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
};

// Writes may store up to 4 bytes at once: the buffer needs 4 bytes of slack
// past the longest possible output.
struct WritingSink {
  char* out;

  void ascii(const char* from, std::size_t count) {
    // Line breaks between Chinese text are the usual run: not worth a call.
    if (count <= 4) {
      for (std::size_t k = 0; k < count; ++k) out[k] = from[k];
    } else {
      std::memcpy(out, from, count);
    }
    out += count;
  }
  void code(Utf8Code code) {
    std::memcpy(out, &code, 4);
    out += code.length;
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

inline constexpr std::size_t kSinkSlack = 4;

// Outputs below this are written into the string directly.
inline constexpr std::size_t kSmallOutput = 1 << 20;

// Runs `decoder(sink)` and returns exactly what it wrote; `bound` is the
// decoder's worst-case output for this input.
template <typename Decoder>
std::string decode_bounded(std::size_t bound, Decoder&& decoder) {
  const std::size_t room = bound + kSinkSlack;
  if (room <= kSmallOutput) {
    std::string out(room, '\0');
    WritingSink sink{out.data()};
    decoder(sink);
    out.resize(static_cast<std::size_t>(sink.out - out.data()));
    if (out.capacity() > 2 * out.size() + 64) out.shrink_to_fit();
    return out;
  }
  MeasuringSink measure;
  decoder(measure);
  std::string out;
  reserve_large(out, measure.size + kSinkSlack);
  out.resize(measure.size + kSinkSlack);
  WritingSink sink{out.data()};
  decoder(sink);
  out.resize(measure.size);
  return out;
}

}  // namespace sornel::text::detail
