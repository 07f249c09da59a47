#include "shell/served_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace sornel::shell {
namespace {

using namespace std::chrono_literals;

struct FakeClock {
  ServedTexts::Clock::time_point now{};
  std::function<ServedTexts::Clock::time_point()> fn() {
    return [this] { return now; };
  }
};

TEST(ServedTexts, ATextIsGivenOutOnceUnderItsOwnToken) {
  FakeClock clock;
  ServedTexts texts(60s, clock.fn());
  auto a = texts.put("第一章\n甲");
  auto b = texts.put("乙");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(texts.take(*b), "乙");
  EXPECT_EQ(texts.take(*b), std::nullopt);
  EXPECT_EQ(texts.take(*a), "第一章\n甲");
  EXPECT_EQ(texts.take(*a), std::nullopt);
  // Near misses of a token find nothing.
  auto c = texts.put("丙");
  for (const std::string& wrong : {std::string(), c->substr(1), *c + "0", std::string(32, '0')}) {
    EXPECT_EQ(texts.take(wrong), std::nullopt) << wrong;
  }
  EXPECT_EQ(texts.drop_expired(), 1u);
}

TEST(ServedTexts, TextsNotTakenInTimeAreDropped) {
  FakeClock clock;
  ServedTexts texts(60s, clock.fn());
  auto early = texts.put("早");
  clock.now += 30s;
  auto late = texts.put("晚");
  clock.now += 30s;
  EXPECT_EQ(texts.drop_expired(), 1u);
  EXPECT_EQ(texts.take(*early), std::nullopt);
  clock.now += 29s;
  EXPECT_EQ(texts.take(*late), "晚");
  // Expired texts go at the next use too, not only when asked.
  auto old = texts.put("旧");
  clock.now += 61s;
  ASSERT_TRUE(texts.put("新").ok());
  EXPECT_EQ(texts.drop_expired(), 1u);
  EXPECT_EQ(texts.take(*old), std::nullopt);
}

TEST(ServedTexts, TokensAre128RandomBitsInHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto token = random_token();
    ASSERT_TRUE(token.ok());
    ASSERT_EQ(token->size(), 32u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(ServedTexts, OneTextIsTakenByOneOfManyThreads) {
  ServedTexts texts(60s);
  auto token = texts.put(std::string(1 << 20, 'x'));
  ASSERT_TRUE(token.ok());
  std::atomic<int> got{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (auto text = texts.take(*token); text && text->size() == (1u << 20)) ++got;
      (void)texts.put("y");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(got.load(), 1);
  EXPECT_EQ(texts.drop_expired(), 8u);
}

// Whether `text` starts and ends on whole UTF-8 characters.
bool whole_characters(const std::string& text) {
  auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  if (text.empty()) return true;
  if (continuation(text.front())) return false;
  std::size_t last = text.size() - 1;
  while (last > 0 && continuation(text[last])) --last;
  const auto lead = static_cast<unsigned char>(text[last]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.size() - last == length;
}

TEST(ServedTexts, PiecesEndOnWholeCharactersAndMakeUpTheText) {
  const std::string text = "a第一章\n😀bc甲";
  for (std::size_t max = 0; max <= text.size() + 1; ++max) {
    ServedTexts texts(60s);
    auto token = texts.put(text);
    ASSERT_TRUE(token.ok());
    std::string joined;
    for (int pieces = 0;; ++pieces) {
      ASSERT_LT(pieces, 20) << max;
      auto piece = texts.take_piece(*token, max);
      ASSERT_TRUE(piece.has_value()) << max;
      EXPECT_FALSE(piece->text.empty()) << max;
      EXPECT_TRUE(whole_characters(piece->text)) << max << " " << piece->text;
      EXPECT_TRUE(piece->text.size() <= std::max<std::size_t>(max, 4)) << max;
      joined += piece->text;
      if (!piece->more) break;
    }
    EXPECT_EQ(joined, text) << max;
    EXPECT_EQ(texts.take_piece(*token, max), std::nullopt) << "gone with its last piece, " << max;
    EXPECT_EQ(texts.drop_expired(), 0u);
  }
}

TEST(ServedTexts, TheRestIsTakenWholeAndTextsGrowAtTheirEnd) {
  ServedTexts texts(60s);
  auto token = texts.put("第一");
  ASSERT_TRUE(token.ok());
  EXPECT_TRUE(texts.append(*token, "章\n正文"));
  EXPECT_FALSE(texts.append(std::string(32, '0'), "x"));
  auto first = texts.take_piece(*token, 6);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->text, "第一");
  EXPECT_TRUE(first->more);
  EXPECT_EQ(texts.take(*token), "章\n正文");
  EXPECT_EQ(texts.take(*token), std::nullopt);
  EXPECT_FALSE(texts.append(*token, "x")) << "a taken text takes nothing more";
  // An empty text is one empty piece.
  auto empty = texts.put("");
  auto piece = texts.take_piece(*empty, 8);
  ASSERT_TRUE(piece.has_value());
  EXPECT_EQ(piece->text, "");
  EXPECT_FALSE(piece->more);
}

}  // namespace
}  // namespace sornel::shell
