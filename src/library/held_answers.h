#pragma once
// The last answers of fetch_page and fetch_catalog, per window, for a short
// while: the page asks to keep one after drawing it, and never sends the text
// back. Bounded in count and in bytes. Safe from any thread.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sornel::library {

enum class AnswerKind { page, catalog };

class HeldAnswers {
 public:
  static constexpr std::size_t kPerWindow = 8;
  static constexpr std::size_t kBytesPerWindow = 32u * 1024 * 1024;

  void hold(const std::string& window, AnswerKind kind, const std::string& url, bool smart,
            nlohmann::ordered_json answer);
  // The newest answer held for that call, taken out.
  std::optional<nlohmann::ordered_json> take(const std::string& window, AnswerKind kind, const std::string& url,
                                             bool smart);
  // A window that is gone keeps nothing.
  void forget_window(const std::string& window);

 private:
  struct Held {
    AnswerKind kind;
    std::string url;
    bool smart;
    std::size_t bytes;
    nlohmann::ordered_json answer;
  };
  std::mutex mutex_;
  std::map<std::string, std::vector<Held>, std::less<>> windows_;  // oldest first
};

}  // namespace sornel::library
