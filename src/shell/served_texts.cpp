#include "shell/served_texts.h"

#include <sys/random.h>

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
  entries_.insert_or_assign(*token, Entry{std::move(text), now + lifetime_});
  return token;
}

std::optional<std::string> ServedTexts::take(std::string_view token) {
  const auto now = now_();
  std::lock_guard lock(mutex_);
  drop_expired_locked(now);
  auto it = entries_.find(token);
  if (it == entries_.end()) return std::nullopt;
  std::string text = std::move(it->second.text);
  entries_.erase(it);
  return text;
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
