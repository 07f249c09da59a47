/*
 * Converts between UTF-8 and UTF-16 through ICU, putting U+FFFD in place of anything that cannot
 * be converted, and gives whitespace helpers that work on single UTF-16 code units, the way the
 * page counts text.
 */
#include "local/utf16_text.h"

#include <unicode/ustring.h>

#include <new>

namespace sornel::local {
namespace {

constexpr UChar32 kReplacement = 0xfffd;

}  // namespace

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), kReplacement, nullptr, &status);
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  // ICU reports in `length` how many units it wrote. Any failure other than running out of memory
  // gives an empty string rather than a partial one.
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

std::string to_utf8(std::u16string_view utf16) {
  std::string out(utf16.size() * 3, '\0');  // at most three bytes a unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
                     static_cast<int32_t>(utf16.size()), kReplacement, nullptr, &status);
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return out;
}

bool is_page_whitespace(char16_t unit) {
  // At or below U+0020, only tab through carriage return (U+0009..U+000D) and the space itself
  // count. Every other unit up to U+009F is not whitespace.
  if (unit <= 0x20) return unit == 0x20 || (unit >= 0x09 && unit <= 0x0d);
  if (unit < 0xa0) return false;
  return unit == 0xa0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200a) || unit == 0x2028 ||
         unit == 0x2029 || unit == 0x202f || unit == 0x205f || unit == 0x3000 || unit == 0xfeff;
}

std::u16string_view trim_page_whitespace(std::u16string_view text) {
  while (!text.empty() && is_page_whitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_page_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

std::u16string normalise_whitespace(std::u16string_view text) {
  text = trim_page_whitespace(text);
  std::u16string out;
  out.reserve(text.size());
  bool blank = false;
  for (const char16_t unit : text) {
    if (is_page_whitespace(unit)) {
      blank = true;
      continue;
    }
    // A blank is written only before the next non-whitespace unit, so a run of any length becomes
    // one blank. The ends were trimmed first, so no blank is ever left at either end.
    if (blank) out.push_back(u' ');
    blank = false;
    out.push_back(unit);
  }
  return out;
}

std::u16string shorten_units(std::u16string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::u16string(text);
  if (limit == 0) return {};
  // One unit is held back for the ellipsis. If the last unit kept would be a lone high surrogate,
  // it is dropped too. For example, with limit 5 and 8 units, units 0..3 are kept, or 0..2 when
  // unit 3 is a high surrogate.
  std::size_t end = limit - 1;
  if (end > 0 && text[end - 1] >= 0xd800 && text[end - 1] <= 0xdbff) end -= 1;
  std::u16string out(text.substr(0, end));
  out.push_back(u'\u2026');
  return out;
}

}  // namespace sornel::local
