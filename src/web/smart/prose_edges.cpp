#include "web/smart/prose_edges.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "web/words.h"

namespace sornel::web::smart {

namespace {

using namespace std::string_view_literals;

// Notices a site shows where the text failed or asks for a reload; words of a
// story too, so only in a short line at an end.
constexpr std::array kEdgeNotices{"加载失败"sv, "加載失敗"sv, "重新加载"sv, "重新載入"sv, "请重载"sv,
                                  "請重載"sv,   "请刷新"sv,   "請刷新"sv,   "刷新重试"sv, "收藏本站"sv,
                                  "更新最快"sv, "点此举报"sv, "點此舉報"sv, "章节报错"sv, "章節報錯"sv,
                                  "错误举报"sv, "錯誤舉報"sv};
constexpr std::size_t kMaxNoticeCharacters = 40;

bool is_edge_notice(std::string_view line) {
  if (line.size() > 4 * kMaxNoticeCharacters || scalar_count(line) > kMaxNoticeCharacters) return false;
  for (std::string_view notice : kEdgeNotices) {
    if (line.find(notice) != std::string_view::npos) return true;
  }
  return false;
}

// The kind of element a line stands in: tag and class; none for the block's own text.
struct Kind {
  std::string_view tag;
  std::string_view name;
  bool operator==(const Kind&) const = default;
};

Kind kind_of(const VisibleTree& tree, const BlockLine& line) {
  if (line.child == VisibleTree::kNone) return {};
  const auto& node = tree.nodes()[line.child];
  const std::string_view name = node.element.attribute("class").value_or("");
  // Emphasis (b, em, font) is the prose's own; a site marks its lines with a class or a block.
  if (node.role == Role::inline_run && name.empty()) return {};
  return Kind{node.element.tag_name(), name};
}

// Paragraphs come in few kinds; a block of many is no list of paragraphs.
constexpr std::size_t kMaxKinds = 16;

}  // namespace

void trim_prose_edges(std::vector<BlockLine>& lines, const VisibleTree& tree, const SiteNames& site) {
  if (lines.empty()) return;
  // The paragraphs' kind: the one that holds most of the characters, when it holds at least half.
  std::vector<Kind> kinds;
  kinds.reserve(lines.size());
  std::vector<std::pair<Kind, std::size_t>> characters;
  std::size_t total = 0;
  bool clear_kind = true;
  for (const BlockLine& line : lines) {
    kinds.push_back(kind_of(tree, line));
    total += line.characters;
    auto found = std::find_if(characters.begin(), characters.end(),
                              [&](const auto& k) { return k.first == kinds.back(); });
    if (found != characters.end()) {
      found->second += line.characters;
    } else if (characters.size() < kMaxKinds) {
      characters.emplace_back(kinds.back(), line.characters);
    } else {
      clear_kind = false;
    }
  }
  Kind prose_kind;
  std::size_t most = 0;
  for (const auto& [kind, count] : characters) {
    if (count > most) {
      most = count;
      prose_kind = kind;
    }
  }
  clear_kind = clear_kind && most * 2 >= total;

  std::size_t from = 0;
  std::size_t to = lines.size();
  std::size_t by_element = 0;
  const auto furniture = [&](std::size_t i) {
    const BlockLine& line = lines[i];
    if (speaks_for_site(line.text, site) || is_edge_notice(line.text)) return true;
    if (!clear_kind || kinds[i] == prose_kind || by_element >= kMaxElementLines ||
        line.characters > kMaxElementLineCharacters) {
      return false;
    }
    ++by_element;
    return true;
  };
  while (from < to && furniture(from)) ++from;
  by_element = 0;
  while (to > from && furniture(to - 1)) --to;
  if (from == 0 && to == lines.size()) return;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(to), lines.end());
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace sornel::web::smart
