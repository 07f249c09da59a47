#pragma once
// Percent-encoding and -decoding, and the URL Standard's percent-encode sets.
// Text is UTF-8 throughout, so "UTF-8 percent-encode" works byte by byte:
// every set contains all non-ASCII code points, hence every byte >= 0x80.
#include <string>
#include <string_view>

namespace sornel::url {

enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` to `output`, percent-encoding the bytes in `set`; with
// `space_as_plus`, U+0020 becomes '+' (the form-urlencoded serializer).
void utf8_percent_encode(std::string_view input, EncodeSet set, std::string& output,
                         bool space_as_plus = false);
std::string utf8_percent_encode(std::string_view input, EncodeSet set);

// Percent-decode of a byte sequence: "%" followed by two hex digits becomes
// that byte, anything else is copied. The result may be invalid UTF-8.
std::string percent_decode(std::string_view input);

// UTF-8 decode without BOM: invalid sequences become U+FFFD, per the
// Encoding Standard's decoder. The result is always valid UTF-8. This and
// is_valid_utf8 are the text module's, under the names the URL Standard uses.
std::string utf8_decode_without_bom(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view bytes);

}  // namespace sornel::url
