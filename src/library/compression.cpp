#include "library/compression.h"

#include <zlib.h>

#include <cstdint>

namespace sornel::library {

// The stored form: the original length (4 bytes, little end first), then a zlib stream.
std::string compress(std::string_view bytes) {
  uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(4 + bound, '\0');
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((size >> (8 * i)) & 0xff);
  compress2(reinterpret_cast<Bytef*>(out.data() + 4), &bound, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), 6);
  out.resize(4 + bound);
  return out;
}

std::optional<std::string> decompress(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  // Records are bounded by the download's limit; a larger length is damage.
  if (size > 64u * 1024 * 1024) return std::nullopt;
  std::string out(size, '\0');
  uLongf length = size;
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data() + 4),
                 static_cast<uLong>(bytes.size() - 4)) != Z_OK ||
      length != size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace sornel::library
