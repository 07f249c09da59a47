#pragma once
// The numbers a chapter heading carries, read as a (volume, chapter) pair:
// "第二十三卷 第6章 名字" is (23, 6), "第6章" is (none, 6), "卷三 名字" and
// "第三卷 名字" are (3, none), "006. 名字", "章十一" and "Chapter 11" carry a
// chapter number only. The pair orders a catalog and tells a volume line
// from the chapter's own heading.
#include <cstdint>
#include <optional>
#include <string_view>

namespace sornel::web::smart {

struct ChapterNumber {
  std::optional<std::uint32_t> volume;
  std::optional<std::uint32_t> chapter;

  bool operator==(const ChapterNumber&) const = default;
};

ChapterNumber chapter_number(std::string_view heading);

// The value of a number written in ASCII or full-width digits or in Chinese
// numerals (十二, 一〇一, 两百零一, a zero also as a look-alike: see
// text/numeral_zero.h); nothing when it is none of these.
std::optional<std::uint32_t> numeral_value(std::string_view text);

}  // namespace sornel::web::smart
