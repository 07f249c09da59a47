// decode_text on arbitrary bytes: never crashes, always gives valid UTF-8,
// and the vector paths agree with the plain ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/decode.h"
#include "text/utf16.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sornel::text;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = decode_text(bytes);
  if (!detail::is_valid_utf8_scalar(text)) std::abort();
  if (decode_text_owned(std::string(bytes)) != text) std::abort();
  const bool valid = detail::is_valid_utf8_scalar(bytes);
  if (detail::cpu_has_avx2() && detail::is_valid_utf8_avx2(bytes) != valid) std::abort();
  if (valid != (decode_utf8(bytes) == bytes)) std::abort();
  if (decode_utf16le(bytes) != detail::decode_utf16le_scalar(bytes)) std::abort();
  if (decode_utf16be(bytes) != detail::decode_utf16be_scalar(bytes)) std::abort();
  return 0;
}
