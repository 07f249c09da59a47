#pragma once
// Text whose UTF-8 bytes were once decoded as windows-1252 (or Latin-1) and
// encoded again: "ç¬¬37ç« " for "第37章". Each run of such characters is
// mapped back to its bytes and kept only when those bytes are UTF-8 with
// characters beyond ASCII; real Latin text ("café", "naïve") never forms such
// a run, so a correct page is left as it is.
#include <optional>
#include <string>
#include <string_view>

namespace sornel::web::smart {

// The repaired text, or nothing when no run decodes.
std::optional<std::string> repair_mojibake(std::string_view text);

// The windows-1252 byte for a code point, or -1 (bytes 0x80-0x9F the index
// leaves out map to the C1 control of the same value, as the web's decoder does).
int windows_1252_byte(char32_t code_point);

}  // namespace sornel::web::smart
