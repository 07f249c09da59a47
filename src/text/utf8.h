#pragma once
// UTF-8: the validity test behind decode_text and the Encoding Standard's
// UTF-8 decoder (one U+FFFD per maximal invalid subpart).
#include <string>
#include <string_view>

namespace sornel::text {

// True when `bytes` is UTF-8 as the Encoding Standard decodes it without
// error: no overlongs, surrogates, values above U+10FFFF or cut sequences.
bool is_valid_utf8(std::string_view bytes);

// The UTF-8 decoder with replacement; no byte-order mark handling.
std::string decode_utf8(std::string_view bytes);

namespace detail {
// Both validators are exposed so that tests can hold them to each other.
bool is_valid_utf8_scalar(std::string_view bytes);
bool is_valid_utf8_avx2(std::string_view bytes);
// Whether this CPU can run the AVX2 validator.
bool cpu_has_avx2();
}  // namespace detail

}  // namespace sornel::text
