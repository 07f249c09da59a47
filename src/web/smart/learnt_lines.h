#pragma once
// Lines a site repeats at the start or end of its chapters, learnt from the
// pages the reader already has at hand: the pages of one chapter, the next
// chapter fetched ahead. A line counts as the site's once it has stood at
// the ends of two pages of one host with different prose; a line seen once
// never does.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sornel::web::smart {

// Lines this near either end of a page's prose are learnt.
inline constexpr std::size_t kEdgeLines = 3;
// Shorter lines ("……", "“是。”") recur in any novel and are never learnt.
inline constexpr std::size_t kMinLearntCharacters = 6;
// Longer lines are prose.
inline constexpr std::size_t kMaxLearntCharacters = 80;
// What one process keeps: hosts, and lines per host.
inline constexpr std::size_t kMaxLearntHosts = 64;
inline constexpr std::size_t kMaxLearntLinesPerHost = 2048;

class LearntLines {
 public:
  // Whether the line stood at the ends of two different pages of the host.
  bool recurs(std::string_view host, std::string_view line) const;

  // Notes the lines near both ends of one page's prose. Pages are told
  // apart by their prose: the same chapter under two addresses is one page.
  void learn(std::string_view host, const std::vector<std::string>& lines);

 private:
  struct Seen {
    std::uint64_t first_page;
    bool again;  // also seen on another page
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::unordered_map<std::uint64_t, Seen>> hosts_;
};

// The lines learnt by this process's fetches, shared by all of them.
LearntLines& shared_learnt_lines();

// Removes, from both ends of the text's lines, those that recur on the host;
// stops at the first that does not.
std::vector<std::string> without_recurring_edges(const LearntLines& learnt, std::string_view host,
                                                 std::vector<std::string> lines);

}  // namespace sornel::web::smart
