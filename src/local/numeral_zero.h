#pragma once
// Zeros written with a look-alike. Books typed by hand or read by OCR often
// write 〇 in a Chinese numeral as ○ (a white circle), ◯, Ｏ, O or 0:
// "第一○回", "第一○○回". After a Chinese digit or unit such a sign can only
// be a zero; anywhere else it is left alone ("第○回" stays no number).
#include <optional>
#include <string>
#include <string_view>

namespace sornel::local {

bool is_zero_look_alike(char32_t c);

// The line with every look-alike that continues a Chinese numeral written
// as 〇, or nothing when there is none to rewrite.
std::optional<std::string> with_numeral_zeros(std::string_view line);

}  // namespace sornel::local
