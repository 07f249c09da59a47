#include "shell/served_texts.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace sornel::shell {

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

ServedTexts::ServedTexts(Clock::duration lifetime, std::function<Clock::time_point()> now)
    : lifetime_(lifetime), now_(std::move(now)) {}

Result<std::string> ServedTexts::put(std::string text) {
  auto token = random_token();
  if (!token) return token;
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  entries_.insert_or_assign(*token, Entry{std::move(text), 0, now + lifetime_});
  return token;
}

std::optional<std::string> ServedTexts::take(std::string_view token) {
  auto piece = take_piece(token, std::string::npos);
  if (!piece) return std::nullopt;
  return std::move(piece->text);
}

namespace {

// Where a piece of at most `max_bytes` from `from` ends: before a UTF-8
// continuation byte only when a whole character fits.
std::size_t piece_end(const std::string& text, std::size_t from, std::size_t max_bytes) {
  if (max_bytes >= text.size() - from) return text.size();
  std::size_t end = from + std::max<std::size_t>(max_bytes, 1);
  std::size_t back = end;
  while (back > from && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
  if (back > from) return back;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end;
}

}  // namespace

std::optional<ServedTexts::Piece> ServedTexts::take_piece(std::string_view token, std::size_t max_bytes) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  auto it = entries_.find(token);
  if (it == entries_.end()) return std::nullopt;
  Entry& entry = it->second;
  const std::size_t end = piece_end(entry.text, entry.given, max_bytes);
  Piece piece;
  piece.more = end < entry.text.size();
  if (entry.given == 0 && !piece.more) {
    piece.text = std::move(entry.text);
  } else {
    piece.text.assign(entry.text, entry.given, end - entry.given);
  }
  entry.given = end;
  if (!piece.more) entries_.erase(it);
  return piece;
}

bool ServedTexts::append(std::string_view token, std::string_view more) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  auto it = entries_.find(token);
  if (it == entries_.end()) return false;
  it->second.text.append(more);
  return true;
}

std::size_t ServedTexts::drop_expired() {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  return entries_.size();
}

void ServedTexts::drop_expired_locked(Clock::time_point now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.expires <= now ? entries_.erase(it) : std::next(it);
  }
}

}  // namespace sornel::shell
