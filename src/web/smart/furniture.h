#pragma once
// Lines a site puts around or inside a chapter that are not the novel:
// address reminders, breadcrumbs, menus, share and vote lines, page markers.
#include <cstddef>
#include <optional>
#include <string_view>

namespace sornel::web::smart {

// Furniture lines are short; a longer line is prose even when it names one of the phrases.
inline constexpr std::size_t kMaxFurnitureCharacters = 80;

struct PageMark {
  unsigned page;
  unsigned count;
};

// "第1/3页", "(1/2)", "（1/2）", "1/3": the page number and count a short line names.
std::optional<PageMark> page_mark(std::string_view line);

// Whether the text says the chapter goes on ("本章未完", "点击下一页继续阅读").
bool says_chapter_continues(std::string_view text);

// Whether one trimmed line of a chapter block is site furniture.
bool is_furniture_line(std::string_view line);

// The three readings above of one trimmed line, taken in one pass over it.
struct LineSigns {
  bool furniture = false;
  bool continues = false;
  std::optional<PageMark> mark;
};
LineSigns read_line(std::string_view line);

}  // namespace sornel::web::smart
