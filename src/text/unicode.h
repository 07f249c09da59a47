#pragma once
// Code point properties and small helpers over text that is already valid
// UTF-8 (what decode_text returns). They do not validate: feed them only
// decoded text.
#include <cstddef>
#include <string>
#include <string_view>

namespace sornel::text {

// Unicode White_Space: includes U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000; not U+200B or U+FEFF.
bool is_white_space(char32_t code_point);

// The code point starting at `text[index]`; advances `index` past it.
// Precondition: index < text.size(). A malformed or cut sequence gives one
// U+FFFD and advances one byte. Inline: text is read a code point at a time.
inline char32_t next_code_point(std::string_view text, std::size_t& index) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(index);
  if (lead < 0x80) {
    ++index;
    return lead;
  }
  const std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Text from the HTML parser is not always well formed (it can cut a
  // character at a NUL): a broken sequence is one U+FFFD, never a read past the end.
  bool well_formed = lead >= 0xC0 && index + length <= text.size();
  for (std::size_t i = 1; well_formed && i < length; ++i) well_formed = (byte(index + i) & 0xC0) == 0x80;
  if (!well_formed) {
    ++index;
    return 0xFFFD;
  }
  char32_t c = char32_t{lead} & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (byte(index + i) & 0x3F);
  index += length;
  return c;
}

// Advances `index` over the code points that satisfy `accept`; returns how many.
template <typename Accept>
std::size_t skip_code_points(std::string_view text, std::size_t& index, Accept accept) {
  std::size_t count = 0;
  while (index < text.size()) {
    std::size_t next = index;
    if (!accept(next_code_point(text, next))) break;
    index = next;
    ++count;
  }
  return count;
}

// Appends the UTF-8 form of a scalar value (surrogates become U+FFFD).
void append_code_point(std::string& out, char32_t code_point);

// Number of Unicode scalar values (not bytes, not UTF-16 units).
std::size_t count_scalar_values(std::string_view text);

// The longest prefix holding at most `count` scalar values.
std::string_view truncate_to_scalar_values(std::string_view text, std::size_t count);

// `text` itself when it holds at most `count` scalar values; else its first
// count - 1 and "…", so what is shown or stored stays bounded.
std::string shorten(std::string_view text, std::size_t count);

// Iterates the code points of valid UTF-8: `for (char32_t c : CodePoints(s))`.
class CodePoints {
 public:
  explicit CodePoints(std::string_view text) : text_(text) {}

  class Iterator {
   public:
    Iterator(std::string_view text, std::size_t index) : text_(text), index_(index) {}
    char32_t operator*() const {
      std::size_t at = index_;
      return next_code_point(text_, at);
    }
    Iterator& operator++() {
      next_code_point(text_, index_);
      return *this;
    }
    bool operator!=(const Iterator& other) const { return index_ != other.index_; }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }
    // Byte offset of the current code point.
    std::size_t offset() const { return index_; }

   private:
    std::string_view text_;
    std::size_t index_;
  };

  Iterator begin() const { return Iterator(text_, 0); }
  Iterator end() const { return Iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

}  // namespace sornel::text
