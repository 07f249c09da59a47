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

}  // namespace
}  // namespace sornel::shell
