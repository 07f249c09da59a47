/*
 * Keeps texts in memory under random tokens for one reading window, bounded by a count and a byte
 * total, each expiring after a fixed lifetime. put stores a text and answers its token; take and
 * take_piece hand it out, whole or in pieces that do not split a UTF-8 character, and erase it
 * once fully read. A writer may append to its text until reading starts, and a slot keeps only the
 * text of its latest turn. One mutex guards all state: the *_locked helpers expect it held, and
 * the clock is read before locking.
 */
#include "shell/served_texts.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace sornel::shell {

// Sixteen random bytes as 32 lowercase hex digits. A call interrupted by a signal is made again;
// any other failure is answered as a failure.
Result<std::string> random_token() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without randomness the address could be guessed: refuse rather than weaken.
      return fail("无法取得随机数。");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (const auto b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xf]);
  }
  return token;
}

ServedTexts::ServedTexts(Clock::duration lifetime, std::function<Clock::time_point()> now, Limits limits)
    : lifetime_(lifetime), now_(std::move(now)), limits_(limits) {}

namespace {

constexpr const char* kTooLarge = "文本过大，无法交给页面。";

}  // namespace

Result<std::string> ServedTexts::put(std::string text, std::string reader, std::string writer) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  return put_locked(std::move(text), std::move(reader), std::move(writer), now);
}

Result<std::string> ServedTexts::put_locked(std::string text, std::string reader, std::string writer,
                                            Clock::time_point now) {
  // A single text over the byte limit is refused before any other text is evicted for it.
  if (text.size() > limits_.bytes) return fail(kTooLarge);
  auto token = random_token();
  if (!token) return token;
  drop_expired_locked(now);
  // Evicts the oldest texts until one more fits within both the count and the byte limit.
  make_room_locked(text.size(), true, {});
  bytes_ += text.size();
  const std::size_t size = text.size();
  // order grows with every put, so eviction takes the earliest stored; given starts at 0 and
  // counted records the bytes charged to bytes_.
  entries_.insert_or_assign(*token, Entry{std::move(text), std::move(reader), std::move(writer), next_order_++, 0,
                                          now + lifetime_, size});
  return token;
}

// Starts a new turn for the reader's named slot: the text it held is erased, and the new turn
// number is answered for a later put_in_turn to present. Example: after three calls the turn is 3,
// so a put_in_turn still carrying turn 2 stores nothing.
std::uint64_t ServedTexts::begin_turn(const std::string& reader, const std::string& slot) {
  std::lock_guard lock(mutex_);
  Slot& s = slots_[{reader, slot}];
  // An empty token means the slot holds no text.
  if (auto it = entries_.find(s.token); !s.token.empty() && it != entries_.end()) erase_locked(it);
  s.token.clear();
  return ++s.turn;
}

Result<std::optional<std::string>> ServedTexts::put_in_turn(std::string text, const std::string& reader,
                                                            const std::string& slot, std::uint64_t turn) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  auto found = slots_.find({reader, slot});
  // An unknown slot or an outdated turn answers an empty optional, not a failure, and stores
  // nothing.
  if (found == slots_.end() || found->second.turn != turn) return std::optional<std::string>();
  // A text put in a turn has no writer, so nothing can be appended to it.
  auto token = put_locked(std::move(text), reader, {}, now);
  if (!token) return fail(token.error());
  // Looked up again: making room may have touched the slots' texts, not the slots.
  Slot& s = slots_[{reader, slot}];
  // The slot's earlier text, if still held, is erased so each slot keeps one text.
  if (auto it = entries_.find(s.token); !s.token.empty() && it != entries_.end()) erase_locked(it);
  s.token = *token;
  return std::optional<std::string>(*token);
}

// Asks for the whole rest at once, which also erases the entry.
std::optional<std::string> ServedTexts::take(std::string_view token, std::string_view reader) {
  auto piece = take_piece(token, reader, std::string::npos);
  if (!piece) return std::nullopt;
  return std::move(piece->text);
}

namespace {

// Where a piece of at most `max_bytes` from `from` ends: before a UTF-8
// continuation byte only when a whole character fits.
std::size_t piece_end(const std::string& text, std::size_t from, std::size_t max_bytes) {
  // If the rest fits, it all goes out. Otherwise the end steps back from from + max_bytes over
  // continuation bytes to a character's start; if that reaches `from`, it steps forward instead so
  // a whole character still goes out. Example: "é" is two bytes; with from 0 and max 1, stepping
  // back reaches 0, so the end moves forward to 2. A max of 0 counts as 1.
  if (max_bytes >= text.size() - from) return text.size();
  std::size_t end = from + std::max<std::size_t>(max_bytes, 1);
  std::size_t back = end;
  while (back > from && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
  if (back > from) return back;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end;
}

}  // namespace

std::optional<ServedTexts::Piece> ServedTexts::take_piece(std::string_view token, std::string_view reader,
                                                          std::size_t max_bytes) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  auto it = entries_.find(token);
  // A token held for another reader is treated as unknown.
  if (it == entries_.end() || it->second.reader != reader) return std::nullopt;
  Entry& entry = it->second;
  const std::size_t end = piece_end(entry.text, entry.given, max_bytes);
  Piece piece;
  piece.more = end < entry.text.size();
  // A text handed out in a single piece is moved out rather than copied.
  if (entry.given == 0 && !piece.more) {
    piece.text = std::move(entry.text);
  } else {
    piece.text.assign(entry.text, entry.given, end - entry.given);
  }
  // given records how far reading has got; once it is nonzero, append refuses.
  entry.given = end;
  // After its last piece the text is erased, so a token can be read through only once.
  if (!piece.more) erase_locked(it);
  return piece;
}

bool ServedTexts::append(std::string_view token, std::string_view writer, std::string_view more) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  auto it = entries_.find(token);
  // Appending needs the same nonempty writer and a text nobody has started reading.
  if (it == entries_.end() || writer.empty() || it->second.writer != writer || it->second.given != 0) return false;
  // Growing past the byte limit discards the whole text, not only the new part.
  if (it->second.text.size() + more.size() > limits_.bytes) {
    erase_locked(it);
    return false;
  }
  // No new entry is added, so only bytes are checked; `keep` stops the text being appended to from
  // being evicted to make room for itself.
  make_room_locked(more.size(), false, token);
  it->second.text.append(more);
  // counted grows with each append so erase_locked subtracts exactly what was charged to bytes_.
  it->second.counted += more.size();
  bytes_ += more.size();
  return true;
}

void ServedTexts::drop_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  // The next iterator is taken before erasing, since erasing invalidates `it`.
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (it->second.reader == label || it->second.writer == label) erase_locked(it);
    it = next;
  }
  for (auto it = slots_.begin(); it != slots_.end();) {
    // Slots are keyed by reader and name; every slot of this reader goes.
    it = it->first.first == label ? slots_.erase(it) : std::next(it);
  }
}

std::size_t ServedTexts::drop_expired() {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  return entries_.size();
}

std::size_t ServedTexts::bytes_kept() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// A text expires at the instant its expiry time is reached, not after.
void ServedTexts::drop_expired_locked(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (it->second.expires <= now) erase_locked(it);
    it = next;
  }
}

// Evicts texts in order of their put until `incoming` more bytes fit and, when `one_more` is set,
// one more entry fits under the count limit. The text named by `keep` is never chosen.
void ServedTexts::make_room_locked(std::size_t incoming, bool one_more, std::string_view keep) {
  // A handful of texts at most: finding the oldest by a walk is cheap enough.
  while (!entries_.empty()) {
    const bool count_fits = !one_more || entries_.size() < limits_.texts;
    const bool bytes_fit = bytes_ + incoming <= limits_.bytes;
    if (count_fits && bytes_fit) return;
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == keep) continue;
      if (oldest == entries_.end() || it->second.order < oldest->second.order) oldest = it;
    }
    // Only the kept text remains, so eviction stops even if the limits are still exceeded.
    if (oldest == entries_.end()) return;
    erase_locked(oldest);
  }
}

// Subtracts what the entry was charged, keeping bytes_ equal to the sum of counted over all
// entries.
void ServedTexts::erase_locked(std::map<std::string, Entry, std::less<>>::iterator it) {
  bytes_ -= it->second.counted;
  entries_.erase(it);
}

}  // namespace sornel::shell
