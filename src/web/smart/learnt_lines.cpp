/*
 * Keeps, per host, the hashes of short lines seen near the ends of pages, and whether each came
 * back on a page with other prose. learn writes this table and recurs reads it, both under one
 * mutex. without_recurring_edges uses recurs to strip such lines from a page's ends, so a line is
 * stripped only after two different pages have been learnt.
 */
#include "web/smart/learnt_lines.h"

#include <functional>

#include "web/words.h"

namespace sornel::web::smart {

namespace {

// Lines are kept by hash alone, so two lines with equal hashes count as one.
std::uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

bool learnable(std::string_view line) {
  // UTF-8 takes at most four bytes per character, so a line over 320 bytes is surely too long and
  // is refused before its characters are counted.
  if (line.size() > 4 * kMaxLearntCharacters) return false;
  const std::size_t characters = scalar_count(line);
  return characters >= kMinLearntCharacters && characters <= kMaxLearntCharacters;
}

}  // namespace

bool LearntLines::recurs(std::string_view host, std::string_view line) const {
  if (!learnable(line)) return false;
  std::lock_guard lock(mutex_);
  const auto site = hosts_.find(std::string(host));
  if (site == hosts_.end()) return false;
  const auto seen = site->second.find(hash_of(line));
  return seen != site->second.end() && seen->second.again;
}

void LearntLines::learn(std::string_view host, const std::vector<std::string>& lines) {
  if (host.empty() || lines.empty()) return;
  // The hash is seeded with the line count and folded with the 64-bit FNV prime, so the same prose
  // fetched under another address gives the same page hash.
  std::uint64_t page_hash = lines.size();
  for (const std::string& line : lines) page_hash = page_hash * 1099511628211u ^ hash_of(line);
  std::lock_guard lock(mutex_);
  auto site = hosts_.find(std::string(host));
  if (site == hosts_.end()) {
    if (hosts_.size() >= kMaxLearntHosts) hosts_.erase(hosts_.begin());
    site = hosts_.emplace(std::string(host), std::unordered_map<std::uint64_t, Seen>{}).first;
  }
  auto& seen = site->second;
  const auto note = [&](const std::string& line) {
    if (!learnable(line)) return;
    const auto [it, added] = seen.try_emplace(hash_of(line), Seen{page_hash, false});
    if (!added) {
      // Once set, again stays true; seeing the line again on the page it was first seen on changes
      // nothing.
      it->second.again = it->second.again || it->second.first_page != page_hash;
    } else if (seen.size() > kMaxLearntLinesPerHost) {
      seen.erase(it);  // full: what was learnt stays
    }
  };
  const std::size_t head = std::min(kEdgeLines, lines.size());
  for (std::size_t i = 0; i < head; ++i) note(lines[i]);
  for (std::size_t i = std::max(head, lines.size() - std::min(kEdgeLines, lines.size())); i < lines.size();
       ++i) {
    note(lines[i]);
  }
}

LearntLines& shared_learnt_lines() {
  static LearntLines learnt;
  return learnt;
}

std::vector<std::string> without_recurring_edges(const LearntLines& learnt, std::string_view host,
                                                 std::vector<std::string> lines) {
  std::size_t from = 0;
  std::size_t to = lines.size();
  while (from < to && from < kEdgeLines && learnt.recurs(host, lines[from])) ++from;
  while (to > from && lines.size() - to < kEdgeLines && learnt.recurs(host, lines[to - 1])) --to;
  if (from == 0 && to == lines.size()) return lines;
  return std::vector<std::string>(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(from)),
                                  std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(to)));
}

}  // namespace sornel::web::smart
