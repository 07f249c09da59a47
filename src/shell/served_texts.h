#pragma once
// Large texts handed to a page by address instead of inside a bridge answer:
// each is kept under an unguessable token, given out once (whole or piece by
// piece), and dropped when taken or when its time is up. Safe to use from any
// thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace sornel::shell {

class ServedTexts {
 public:
  using Clock = std::chrono::steady_clock;

  // A text's address is the program's origin, kPathPrefix and its token.
  static constexpr std::string_view kPathPrefix = "served/";

  explicit ServedTexts(Clock::duration lifetime, std::function<Clock::time_point()> now = Clock::now);

  // Keeps `text`; returns its token (32 hex digits from the system's random source).
  Result<std::string> put(std::string text);
  // The text kept under `token` (what is left of it), removed; none when
  // unknown, taken or expired.
  std::optional<std::string> take(std::string_view token);

  struct Piece {
    std::string text;
    bool more = false;  // the rest is still kept under the same token
  };
  // The next piece of the text under `token`: at most `max_bytes` (at least
  // one character), never ending inside a UTF-8 sequence. The text is
  // removed with its last piece. None when unknown, taken or expired.
  std::optional<Piece> take_piece(std::string_view token, std::size_t max_bytes);
  // Adds `more` at the end of the text under `token`; false when there is none.
  bool append(std::string_view token, std::string_view more);
  // Drops what has expired; returns how many texts are still kept.
  std::size_t drop_expired();
  Clock::duration lifetime() const { return lifetime_; }

 private:
  struct Entry {
    std::string text;
    std::size_t given = 0;  // bytes already given out as pieces
    Clock::time_point expires;
  };
  void drop_expired_locked(Clock::time_point now);

  Clock::duration lifetime_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// 128 random bits as 32 lowercase hex digits, from getrandom(2).
Result<std::string> random_token();

}  // namespace sornel::shell
