#pragma once
// Large texts handed to a page by address instead of inside a bridge answer:
// each is kept for one window under an unguessable token, given out once
// (whole or piece by piece) to that window only, and dropped when taken, when
// its time is up, when newer texts need the room, or when the open it was
// made for has been overtaken. Safe to use from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace sornel::shell {

// What is kept at most; past it the oldest texts go first. A whole book
// (20 MB read, at most about 60 MB as UTF-8) still fits.
struct ServedTextLimits {
  std::size_t texts = 64;
  std::size_t bytes = std::size_t{128} << 20;
};

class ServedTexts {
 public:
  using Clock = std::chrono::steady_clock;

  // A text's address is the program's origin, kPathPrefix and its token.
  static constexpr std::string_view kPathPrefix = "served/";

  using Limits = ServedTextLimits;

  explicit ServedTexts(Clock::duration lifetime, std::function<Clock::time_point()> now = Clock::now,
                       Limits limits = {});

  // Keeps `text` for the page of window `reader`; returns its token (32 hex
  // digits from the system's random source). `writer`, when given, is the
  // window that may add to it until its first piece is taken.
  Result<std::string> put(std::string text, std::string reader, std::string writer = {});

  // A new turn at `reader`'s `slot` (say, its newest book open); the text
  // kept for an earlier turn goes at once.
  std::uint64_t begin_turn(const std::string& reader, const std::string& slot);
  // Keeps `text` as the slot's, when `turn` is still its newest; none (and
  // the text is not kept) when a later turn has begun.
  Result<std::optional<std::string>> put_in_turn(std::string text, const std::string& reader, const std::string& slot,
                                                 std::uint64_t turn);

  // The text kept under `token` for `reader` (what is left of it), removed;
  // none when unknown, taken, expired or kept for another window.
  std::optional<std::string> take(std::string_view token, std::string_view reader);

  struct Piece {
    std::string text;
    bool more = false;  // the rest is still kept under the same token
  };
  // The next piece of the text under `token` for `reader`: at most
  // `max_bytes` (at least one character), never ending inside a UTF-8
  // sequence. The text is removed with its last piece. None when unknown,
  // taken, expired or kept for another window (which leaves it as it is).
  std::optional<Piece> take_piece(std::string_view token, std::string_view reader, std::size_t max_bytes);
  // Adds `more` at the end of the text under `token`; false when there is
  // none, `writer` is not its writer, a piece is already taken, or the text
  // would outgrow the whole store (it is dropped then).
  bool append(std::string_view token, std::string_view writer, std::string_view more);

  // A window is gone: what was kept for it or was being written by it goes.
  void drop_window(std::string_view label);
  // Drops what has expired; returns how many texts are still kept.
  std::size_t drop_expired();
  // Bytes of text kept now.
  std::size_t bytes_kept();
  Clock::duration lifetime() const { return lifetime_; }

 private:
  struct Entry {
    std::string text;
    std::string reader;
    std::string writer;
    std::uint64_t order = 0;  // lower is older
    std::size_t given = 0;    // bytes already given out as pieces
    Clock::time_point expires;
    std::size_t counted = 0;  // its share of bytes_
  };
  struct Slot {
    std::uint64_t turn = 0;
    std::string token;  // the newest turn's text, while it is kept
  };
  void drop_expired_locked(Clock::time_point now);
  // Drops the oldest texts (never `keep`) until `incoming` more bytes and
  // one more text (when `one_more`) fit.
  void make_room_locked(std::size_t incoming, bool one_more, std::string_view keep);
  void erase_locked(std::map<std::string, Entry, std::less<>>::iterator it);
  Result<std::string> put_locked(std::string text, std::string reader, std::string writer, Clock::time_point now);

  Clock::duration lifetime_;
  std::function<Clock::time_point()> now_;
  Limits limits_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::pair<std::string, std::string>, Slot> slots_;  // by reader and slot
  std::size_t bytes_ = 0;
  std::uint64_t next_order_ = 0;
};

// 128 random bits as 32 lowercase hex digits, from getrandom(2).
Result<std::string> random_token();

}  // namespace sornel::shell
