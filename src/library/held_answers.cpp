/*
 * Keeps, per window name, a short list of JSON answers keyed by kind, url and smart flag, oldest
 * first, so that take can later hand one back without a new download. hold measures each answer
 * with size_of and replaces any entry for the same call. It then appends the answer and drops the
 * oldest entries until both the count and the byte limits are met. take removes and returns the
 * newest match, and all three methods work under the one mutex.
 */
#include "library/held_answers.h"

#include <algorithm>

namespace sornel::library {

namespace {

// Close enough to the held size: the texts are nearly all of it.
std::size_t size_of(const nlohmann::ordered_json& value) {
  // Strings count their length plus 32; objects and arrays count 64 plus their members, with keys
  // added for objects; anything else counts 16. For example, {"text":"abc"} counts 64 + 4 + 35 =
  // 103.
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
      return value.get_ref<const std::string&>().size() + 32;
    case nlohmann::ordered_json::value_t::object: {
      std::size_t total = 64;
      for (const auto& [key, item] : value.items()) total += key.size() + size_of(item);
      return total;
    }
    case nlohmann::ordered_json::value_t::array: {
      std::size_t total = 64;
      for (const auto& item : value) total += size_of(item);
      return total;
    }
    default:
      return 16;
  }
}

}  // namespace

void HeldAnswers::hold(const std::string& window, AnswerKind kind, const std::string& url, bool smart,
                       nlohmann::ordered_json answer) {
  const std::size_t bytes = size_of(answer);
  // An answer bigger than the whole window budget is not held, and nothing already held is evicted
  // for it; the size is measured before the lock is taken.
  if (bytes > kBytesPerWindow) return;
  std::lock_guard lock(mutex_);
  auto& held = windows_[window];
  // One answer per call: a newer download of the same address replaces the older.
  std::erase_if(held, [&](const Held& h) { return h.kind == kind && h.smart == smart && h.url == url; });
  held.push_back(Held{kind, url, smart, bytes, std::move(answer)});
  std::size_t total = 0;
  for (const auto& h : held) total += h.bytes;
  // The loop erases from the front, the oldest. Because the new entry alone fits the byte limit,
  // it is never erased; with eight held, a ninth pushes out the first.
  while (held.size() > kPerWindow || total > kBytesPerWindow) {
    total -= held.front().bytes;
    held.erase(held.begin());
  }
}

std::optional<nlohmann::ordered_json> HeldAnswers::take(const std::string& window, AnswerKind kind,
                                                        const std::string& url, bool smart) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(window);
  if (found == windows_.end()) return std::nullopt;
  auto& held = found->second;
  // Searching from the back makes the newest win, although hold already keeps at most one entry
  // per kind, url and smart.
  auto match = std::find_if(held.rbegin(), held.rend(),
                            [&](const Held& h) { return h.kind == kind && h.smart == smart && h.url == url; });
  if (match == held.rend()) return std::nullopt;
  nlohmann::ordered_json answer = std::move(match->answer);
  // std::next(match).base() turns the reverse iterator into the forward iterator of the same
  // element.
  held.erase(std::next(match).base());
  return answer;
}

void HeldAnswers::forget_window(const std::string& window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

}  // namespace sornel::library
