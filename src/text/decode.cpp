#include "text/decode.h"

#include "text/gb18030.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace sornel::text {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

std::string decode_without_bom(std::string_view bytes, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return decode_utf8(bytes);
    case Encoding::Utf16Le:
      return decode_utf16le(bytes);
    case Encoding::Utf16Be:
      return decode_utf16be(bytes);
    case Encoding::Gb18030:
      return decode_gb18030(bytes);
  }
  return decode_utf8(bytes);
}

}  // namespace

std::string decode(std::string_view bytes, Encoding fallback) {
  // BOM sniffing: three bytes for UTF-8, two for UTF-16.
  if (starts_with(bytes, kUtf8Bom)) return decode_utf8(bytes.substr(3));
  if (starts_with(bytes, kUtf16BeBom)) return decode_utf16be(bytes.substr(2));
  if (starts_with(bytes, kUtf16LeBom)) return decode_utf16le(bytes.substr(2));
  return decode_without_bom(bytes, fallback);
}

std::string decode_text(std::string_view bytes) {
  // 1-2. A UTF-16 mark is dropped; the rest is decoded with that fallback,
  // so a second mark behind it is honoured too.
  if (starts_with(bytes, kUtf16LeBom)) return decode(bytes.substr(2), Encoding::Utf16Le);
  if (starts_with(bytes, kUtf16BeBom)) return decode(bytes.substr(2), Encoding::Utf16Be);
  // 3. Valid UTF-8 after an optional mark is the text itself.
  const std::string_view body = starts_with(bytes, kUtf8Bom) ? bytes.substr(3) : bytes;
  if (is_valid_utf8(body)) return std::string(body);
  // 4. Otherwise GB18030, unless the UTF-8 mark says UTF-8.
  return decode(bytes, Encoding::Gb18030);
}

std::string decode_text_owned(std::string&& bytes) {
  if (!starts_with(bytes, kUtf16LeBom) && !starts_with(bytes, kUtf16BeBom)) {
    const std::size_t mark = starts_with(bytes, kUtf8Bom) ? kUtf8Bom.size() : 0;
    if (is_valid_utf8(std::string_view(bytes).substr(mark))) {
      bytes.erase(0, mark);
      return std::move(bytes);
    }
  }
  std::string text = decode_text(bytes);
  std::string().swap(bytes);
  return text;
}

}  // namespace sornel::text
