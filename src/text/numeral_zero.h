#pragma once
// Zeros written with a look-alike. Books typed by hand or read by OCR often
// write 〇 in a Chinese numeral as ○ (a white circle), ◯, Ｏ, O or 0:
// "第一○回", "第一○○回". After a Chinese digit or unit such a sign can only
// be a zero; anywhere else it is left alone ("第○回" stays no number).
#include <optional>
#include <string>
#include <string_view>

namespace sornel::text {

bool is_zero_look_alike(char32_t c);

bool is_numeral_sign(char32_t c);

// Whether `c` is a Chinese digit or unit, which a zero may follow. Asked of
// every character of a heading's number: most are passed over at once.
inline bool continues_numeral(char32_t c) { return c >= U'〇' && is_numeral_sign(c); }

// Reads a text's code points in order, each look-alike that continues a
// Chinese numeral as 〇. A reader starts outside a numeral.
class NumeralZeros {
 public:
  char32_t read(char32_t c) {
    if (in_numeral_ && is_zero_look_alike(c)) return U'〇';
    in_numeral_ = continues_numeral(c);
    return c;
  }

 private:
  bool in_numeral_ = false;
};

// The line with every look-alike that continues a Chinese numeral written
// as 〇, or nothing when there is none to rewrite.
std::optional<std::string> with_numeral_zeros(std::string_view line);

}  // namespace sornel::text
