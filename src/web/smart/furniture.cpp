#include "web/smart/furniture.h"

#include <string.h>

#include <array>
#include <vector>

#include "text/unicode.h"
#include "web/smart/phrase_set.h"
#include "web/words.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// Phrases sites use for their own notices, in simplified and traditional writing.
constexpr std::array kNoticePhrases{
    "请记住本站"sv, "請記住本站"sv, "记住本站"sv,   "記住本站"sv,   "本站域名"sv,   "本站网址"sv,   "本站網址"sv,
    "手机用户请"sv, "手機用戶請"sv, "手机阅读"sv,   "手機閱讀"sv,   "最新网址"sv,   "最新網址"sv,   "一秒记住"sv,
    "一秒記住"sv,   "当前位置"sv,   "當前位置"sv,   "您的位置"sv,   "加入书签"sv,   "加入書籤"sv,   "投推荐票"sv,
    "投推薦票"sv,   "推荐本书"sv,   "推薦本書"sv,   "章节错误"sv,   "章節錯誤"sv,   "点此举报"sv,   "點此舉報"sv,
    "最快更新"sv,   "无弹窗"sv,     "無彈窗"sv,     "返回书页"sv,   "返回書頁"sv,   "本章未完"sv,   "免费阅读"sv,
    "免費閱讀"sv,   "全文阅读"sv,   "全文閱讀"sv,   "txt下载"sv,    "TXT下载"sv};

// Navigation words: furniture in a short line, words of the story in a sentence.
constexpr std::array kNavigationWords{"上一章"sv, "下一章"sv, "上一頁"sv,   "下一頁"sv,   "上一页"sv,   "下一页"sv,
                                      "返回目录"sv, "返回目錄"sv, "章节目录"sv, "章節目錄"sv, "最新章节"sv, "最新章節"sv};
constexpr std::size_t kMaxNavigationCharacters = 30;

constexpr std::array kContinuePhrases{"本章未完"sv, "点击下一页继续"sv, "點擊下一頁繼續"sv,
                                      "请点击下一页"sv, "請點擊下一頁"sv,  "未完待续，下一页"sv};

// Separators of breadcrumbs and menus; two of them make a trail or a menu.
constexpr std::array kTrailSeparators{">"sv, "»"sv, "›"sv, "→"sv, "->"sv, "＞"sv};
constexpr std::array kMenuSeparators{"|"sv, "｜"sv, "┊"sv};
// An address standing for the site: short, with no sentence around it.
constexpr std::array kAddressMarks{"www."sv, "http"sv, ".com"sv, ".net"sv, ".org"sv, ".cc"sv, ".la"sv};
constexpr std::size_t kMaxAddressLineCharacters = 40;

// Every phrase of a line in one pass; the groups follow each other in its numbering.
enum class Group { notice, continues, navigation, trail, menu, address };

template <typename... Arrays>
PhraseSet make_set(const Arrays&... arrays) {
  std::vector<std::string_view> all;
  (all.insert(all.end(), arrays.begin(), arrays.end()), ...);
  return PhraseSet(all);
}

const PhraseSet& line_phrases() {
  static const PhraseSet set =
      make_set(kNoticePhrases, kContinuePhrases, kNavigationWords, kTrailSeparators, kMenuSeparators, kAddressMarks);
  return set;
}

Group group_of(std::size_t phrase) {
  constexpr std::size_t continues = kNoticePhrases.size();
  constexpr std::size_t navigation = continues + kContinuePhrases.size();
  constexpr std::size_t trail = navigation + kNavigationWords.size();
  constexpr std::size_t menu = trail + kTrailSeparators.size();
  constexpr std::size_t address = menu + kMenuSeparators.size();
  if (phrase < continues) return Group::notice;
  if (phrase < navigation) return Group::continues;
  if (phrase < trail) return Group::navigation;
  if (phrase < menu) return Group::trail;
  if (phrase < address) return Group::menu;
  return Group::address;
}


bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Digits at `index` (ASCII or fullwidth, read as ASCII); advances past them.
std::optional<unsigned> number_at(std::string_view text, std::size_t& index) {
  unsigned value = 0;
  std::size_t digits = 0;
  while (index < text.size() && digits < 4) {
    if (is_ascii_digit(text[index])) {
      value = value * 10 + static_cast<unsigned>(text[index] - '0');
      ++index;
    } else if (text.substr(index).starts_with("\xEF\xBC") && index + 2 < text.size() &&
               static_cast<unsigned char>(text[index + 2]) >= 0x90 &&
               static_cast<unsigned char>(text[index + 2]) <= 0x99) {
      value = value * 10 + static_cast<unsigned>(static_cast<unsigned char>(text[index + 2]) - 0x90);
      index += 3;
    } else {
      break;
    }
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<PageMark> page_mark(std::string_view line) {
  if (scalar_count(line) > 40) return std::nullopt;
  for (std::size_t slash = line.find('/'); slash != std::string_view::npos; slash = line.find('/', slash + 1)) {
    // Back over the page number.
    std::size_t start = slash;
    while (start > 0 && (is_ascii_digit(line[start - 1]) ||
                         (start >= 3 && line.substr(start - 3).starts_with("\xEF\xBC") &&
                          static_cast<unsigned char>(line[start - 1]) >= 0x90 &&
                          static_cast<unsigned char>(line[start - 1]) <= 0x99))) {
      start -= is_ascii_digit(line[start - 1]) ? 1 : 3;
    }
    if (start == slash) continue;
    std::size_t index = start;
    auto page = number_at(line, index);
    if (!page || index != slash) continue;
    index = slash + 1;
    auto count = number_at(line, index);
    if (!count || *page == 0 || *count < 2 || *page > *count) continue;
    // Not part of a date or an address: "2/3" stands alone or in 第…页, (…), （…）, 【…】.
    const std::string_view before = line.substr(0, start);
    const std::string_view after = line.substr(index);
    const bool framed = before.ends_with("第") || before.ends_with("(") || before.ends_with("（") ||
                        before.ends_with("【") || before.ends_with("[");
    const bool alone = before.find_first_not_of(" ") == std::string_view::npos &&
                       after.find_first_not_of(" ") == std::string_view::npos;
    if (framed || alone) return PageMark{*page, *count};
  }
  return std::nullopt;
}

// A text may be a whole chapter in one line: the C library's search skips
// ahead by the length of what it seeks, where a pass over every byte would
// not, and the phrases that share "下一" are all found by one search for it.
bool says_chapter_continues(std::string_view text) {
  constexpr std::string_view anchor = "下一";
  const auto find = [&](std::size_t from, std::string_view what) -> std::size_t {
    const void* hit = memmem(text.data() + from, text.size() - from, what.data(), what.size());
    return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
  };
  for (std::string_view phrase : kContinuePhrases) {
    if (phrase.find(anchor) == std::string_view::npos && find(0, phrase) != std::string_view::npos) return true;
  }
  for (std::size_t at = find(0, anchor); at != std::string_view::npos; at = find(at + 1, anchor)) {
    for (std::string_view phrase : kContinuePhrases) {
      const std::size_t offset = phrase.find(anchor);
      if (offset != std::string_view::npos && offset <= at && text.substr(at - offset).starts_with(phrase)) return true;
    }
  }
  return false;
}

bool is_furniture_line(std::string_view line) { return read_line(line).furniture; }

LineSigns read_line(std::string_view line) {
  LineSigns signs;
  const std::size_t characters = scalar_count(line);
  if (characters > kMaxFurnitureCharacters) {
    signs.continues = says_chapter_continues(line);
    return signs;
  }
  bool notice = false;
  bool navigation = false;
  bool address = false;
  std::size_t trail = 0;
  std::size_t menu = 0;
  line_phrases().for_each_match(line, [&](std::size_t phrase, std::size_t) {
    switch (group_of(phrase)) {
      case Group::notice:
        notice = true;
        break;
      case Group::continues:
        signs.continues = true;
        break;
      case Group::navigation:
        navigation = true;
        break;
      case Group::trail:
        ++trail;
        break;
      case Group::menu:
        ++menu;
        break;
      case Group::address:
        address = true;
        break;
    }
    return true;
  });
  signs.mark = page_mark(line);
  signs.furniture = notice || signs.continues || (navigation && characters <= kMaxNavigationCharacters) ||
                    signs.mark.has_value() || trail >= 2 || menu >= 2 ||
                    (address && characters <= kMaxAddressLineCharacters);
  return signs;
}

}  // namespace sornel::web::smart
