#pragma once
// Telling a file that is not text (a PDF, an image, an archive, a program)
// from a novel, before its bytes are decoded as one.
#include <string_view>

namespace sornel::text {

inline constexpr const char* kNotTextFile = "所选文件不是文本文件。";

// A known binary signature, or NUL bytes where no UTF-16 byte-order mark or
// pattern explains them. UTF-16 without a mark (no NUL or control unit when
// read as UTF-16), NUL padding at the end and a stray NUL in ten thousand
// bytes still count as text.
bool is_binary_content(std::string_view bytes);

}  // namespace sornel::text
