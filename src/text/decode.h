#pragma once
// Bytes of unknown encoding (a local novel, a downloaded page) to UTF-8 text.
#include <string>
#include <string_view>

namespace sornel::text {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Gb18030 };

// The program's one byte-to-text rule: a UTF-16 byte-order mark decides
// first, then valid UTF-8 (its mark dropped) is taken as it is, and anything
// else is GB18030 (which covers GBK and GB2312), or UTF-8 when it carries a
// UTF-8 mark. Never fails: what cannot be decoded becomes U+FFFD. The
// result is always valid UTF-8.
std::string decode_text(std::string_view bytes);

// The same, for a buffer the caller gives up: valid UTF-8 without a mark,
// the usual case, comes back as the same buffer without a copy.
std::string decode_text_owned(std::string&& bytes);

// The Encoding Standard's "decode": a leading byte-order mark is removed and
// chooses the encoding, otherwise `fallback` is used; errors become U+FFFD.
std::string decode(std::string_view bytes, Encoding fallback);

}  // namespace sornel::text
