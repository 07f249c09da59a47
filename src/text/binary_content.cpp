#include "text/binary_content.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sornel::text {
namespace {

// Signatures of files people open by mistake; each also rules out text.
constexpr std::array<std::string_view, 12> kSignatures = {
    std::string_view("%PDF-"),          std::string_view("\x89PNG\r\n\x1a\n", 8), std::string_view("\xFF\xD8\xFF"),
    std::string_view("GIF87a"),         std::string_view("GIF89a"),               std::string_view("PK\x03\x04", 4),
    std::string_view("PK\x05\x06", 4),  std::string_view("Rar!\x1a\x07", 6),      std::string_view("7z\xBC\xAF\x27\x1C", 6),
    std::string_view("\x1F\x8B\x08", 3), std::string_view("\x7F" "ELF", 4),        std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)};

// Whether the bytes are UTF-16 text of one byte order: no NUL or control
// character (tab and line ends aside) and no lone surrogate among the code
// units, or hardly any. Binary data read so is full of them.
bool reads_as_utf16(std::string_view bytes, bool little_endian) {
  const std::size_t units = bytes.size() / 2;
  std::size_t odd = 0;
  bool high_pending = false;
  for (std::size_t i = 0; i < units; ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    const unsigned unit = little_endian ? (b << 8 | a) : (a << 8 | b);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high_pending && !low) ++odd;
    if (!high_pending && low) ++odd;
    high_pending = high;
    if (unit < 0x20 && unit != '\t' && unit != '\n' && unit != '\r' && unit != '\f') ++odd;
  }
  return odd * 1000 <= units;
}

}  // namespace

bool is_binary_content(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return false;
  for (const auto signature : kSignatures) {
    if (bytes.starts_with(signature)) return true;
  }
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return true;
  const void* first = std::memchr(bytes.data(), '\0', bytes.size());
  if (first == nullptr) return false;
  // Padding after the text: nothing but NULs from the first one on.
  const std::size_t from = static_cast<std::size_t>(static_cast<const char*>(first) - bytes.data());
  if (bytes.find_first_not_of('\0', from) == std::string_view::npos) return false;
  // A stray NUL or two in a long text was a text file's before.
  const auto nuls = static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), '\0'));
  if (nuls * 10000 <= bytes.size()) return false;
  return !reads_as_utf16(bytes, true) && !reads_as_utf16(bytes, false);
}

}  // namespace sornel::text
