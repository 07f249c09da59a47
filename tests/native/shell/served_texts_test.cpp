/*
 * Tests ServedTexts, a store of texts handed out under one-time tokens. put keeps a text for a
 * reader window, with an optional writer window, and returns a token. take and take_piece give the
 * text back only to its reader, once, whole or in pieces that end on whole UTF-8 characters, and
 * append lets the writer extend it. Texts expire after the duration given to the constructor, and
 * Limits bound the count and bytes kept, dropping the oldest first. Turns let a window's newer
 * open drop an older open's text.
 */
#include "shell/served_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace sornel::shell {
namespace {

using namespace std::chrono_literals;

// The returned function reads now through this, so advancing now moves the store's clock. The
// FakeClock must therefore outlive the store.
struct FakeClock {
  ServedTexts::Clock::time_point now{};
  std::function<ServedTexts::Clock::time_point()> fn() {
    return [this] { return now; };
  }
};

TEST(ServedTexts, ATextIsGivenOutOnceUnderItsOwnToken) {
  FakeClock clock;
  ServedTexts texts(60s, clock.fn());
  // Without a third argument the text has no writer.
  auto a = texts.put("第一章\n甲", "main");
  auto b = texts.put("乙", "main");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(texts.take(*b, "main"), "乙");
  EXPECT_EQ(texts.take(*b, "main"), std::nullopt);
  EXPECT_EQ(texts.take(*a, "main"), "第一章\n甲");
  EXPECT_EQ(texts.take(*a, "main"), std::nullopt);
  // Near misses of a token find nothing.
  auto c = texts.put("丙", "main");
  // The probes are an empty string, a token one character short, one with an extra character, and
  // 32 zeros.
  for (const std::string& wrong : {std::string(), c->substr(1), *c + "0", std::string(32, '0')}) {
    EXPECT_EQ(texts.take(wrong, "main"), std::nullopt) << wrong;
  }
  // drop_expired reports how many texts are still kept: here only c, which was never taken.
  EXPECT_EQ(texts.drop_expired(), 1u);
}

TEST(ServedTexts, TextsNotTakenInTimeAreDropped) {
  FakeClock clock;
  ServedTexts texts(60s, clock.fn());
  auto early = texts.put("早", "main");
  clock.now += 30s;
  auto late = texts.put("晚", "main");
  clock.now += 30s;
  // early was put at 0s and late at 30s, and now is 60s. early's age equals the 60s lifetime, so
  // it is dropped, and the call reports the one text left, late.
  EXPECT_EQ(texts.drop_expired(), 1u);
  EXPECT_EQ(texts.take(*early, "main"), std::nullopt);
  clock.now += 29s;
  // At 89s late is 59s old, still inside its lifetime.
  EXPECT_EQ(texts.take(*late, "main"), "晚");
  // Expired texts go at the next use too, not only when asked.
  auto old = texts.put("旧", "main");
  // old was put at 89s and is 61s old at 150s. The next put drops it before adding "新", leaving
  // one text.
  clock.now += 61s;
  ASSERT_TRUE(texts.put("新", "main").ok());
  EXPECT_EQ(texts.drop_expired(), 1u);
  EXPECT_EQ(texts.take(*old, "main"), std::nullopt);
}

TEST(ServedTexts, TokensAre128RandomBitsInHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto token = random_token();
    ASSERT_TRUE(token.ok());
    // 32 lowercase hex digits carry 128 bits. 200 calls must all differ.
    ASSERT_EQ(token->size(), 32u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(ServedTexts, OneTextIsTakenByOneOfManyThreads) {
  ServedTexts texts(60s);
  // A 1 MiB text races between 8 threads, and exactly one must get it whole. Each thread also puts
  // a "y", so 8 texts remain afterwards.
  auto token = texts.put(std::string(1 << 20, 'x'), "main");
  ASSERT_TRUE(token.ok());
  std::atomic<int> got{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (auto text = texts.take(*token, "main"); text && text->size() == (1u << 20)) ++got;
      (void)texts.put("y", "main");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(got.load(), 1);
  EXPECT_EQ(texts.drop_expired(), 8u);
}

// Whether `text` starts and ends on whole UTF-8 characters.
bool whole_characters(const std::string& text) {
  // Continuation bytes have the top bits 10. The function walks back from the end to the last lead
  // byte and derives the expected length from it. For a trailing 😀 (F0 9F 98 80) the lead 0xF0
  // gives length 4, and 4 bytes remain from there, so the result is true.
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
  // The text mixes 1-, 3- and 4-byte characters, and every max from 0 to one past the size is
  // tried.
  for (std::size_t max = 0; max <= text.size() + 1; ++max) {
    ServedTexts texts(60s);
    auto token = texts.put(text, "main");
    ASSERT_TRUE(token.ok());
    std::string joined;
    for (int pieces = 0;; ++pieces) {
      // Caps the piece count so that a piece loop that never finishes fails instead of hanging.
      ASSERT_LT(pieces, 20) << max;
      auto piece = texts.take_piece(*token, "main", max);
      ASSERT_TRUE(piece.has_value()) << max;
      EXPECT_FALSE(piece->text.empty()) << max;
      EXPECT_TRUE(whole_characters(piece->text)) << max << " " << piece->text;
      // A piece may exceed max only up to 4 bytes, the longest UTF-8 character, so even max 0
      // makes progress.
      EXPECT_TRUE(piece->text.size() <= std::max<std::size_t>(max, 4)) << max;
      joined += piece->text;
      if (!piece->more) break;
    }
    EXPECT_EQ(joined, text) << max;
    // The last piece removes the text, which is why drop_expired then reports 0.
    EXPECT_EQ(texts.take_piece(*token, "main", max), std::nullopt) << "gone with its last piece, " << max;
    EXPECT_EQ(texts.drop_expired(), 0u);
  }
}

TEST(ServedTexts, TheRestIsTakenWholeAndTextsGrowAtTheirEnd) {
  ServedTexts texts(60s);
  // The reader is main and the writer is also main, so main may append.
  auto token = texts.put("第一", "main", "main");
  ASSERT_TRUE(token.ok());
  EXPECT_TRUE(texts.append(*token, "main", "章\n正文"));
  EXPECT_FALSE(texts.append(std::string(32, '0'), "main", "x"));
  // Max 6 fits exactly the two 3-byte characters 第一, so the piece stops there with more set.
  auto first = texts.take_piece(*token, "main", 6);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->text, "第一");
  EXPECT_TRUE(first->more);
  // take after a piece returns only the rest, including the appended text.
  EXPECT_EQ(texts.take(*token, "main"), "章\n正文");
  EXPECT_EQ(texts.take(*token, "main"), std::nullopt);
  EXPECT_FALSE(texts.append(*token, "main", "x")) << "a taken text takes nothing more";
  // An empty text is one empty piece.
  auto empty = texts.put("", "main");
  // Unlike a non-empty text, an empty one comes back as one empty piece with more false.
  auto piece = texts.take_piece(*empty, "main", 8);
  ASSERT_TRUE(piece.has_value());
  EXPECT_EQ(piece->text, "");
  EXPECT_FALSE(piece->more);
}

// A text is for the window it was kept for: another window, a help window
// included, neither takes it nor a piece of it, nor adds to it.
TEST(ServedTexts, OnlyTheWindowATextIsForTakesIt) {
  ServedTexts texts(60s);
  auto token = texts.put("目录：第一章", "tool-1", "main");
  ASSERT_TRUE(token.ok());
  for (const char* other : {"main", "tool-help-brief", "tool-2", ""}) {
    EXPECT_EQ(texts.take(*token, other), std::nullopt) << other;
    EXPECT_EQ(texts.take_piece(*token, other, 3), std::nullopt) << other;
  }
  EXPECT_FALSE(texts.append(*token, "tool-help-brief", "外"));
  EXPECT_FALSE(texts.append(*token, "tool-1", "外")) << "the reader is not the writer";
  EXPECT_TRUE(texts.append(*token, "main", "，第二章"));
  // The refused takes and appends by other windows left the text intact for tool-1.
  EXPECT_EQ(texts.take(*token, "tool-1"), "目录：第一章，第二章") << "left whole by the others";
  // A text kept without a writer takes nothing more.
  auto answer = texts.put("答", "main");
  // A text put without a writer refuses append from every label, the empty one included.
  EXPECT_FALSE(texts.append(*answer, "main", "x"));
  EXPECT_FALSE(texts.append(*answer, "", "x"));
}

// Ten thousand texts that are never taken do not pile up: the store keeps
// a bounded number and bytes, and the oldest go first.
TEST(ServedTexts, TheStoreIsBoundedAndTheOldestGoFirst) {
  ServedTexts texts(60s);
  const ServedTexts::Limits limits;
  std::vector<std::string> tokens;
  // Each of the 10000 texts is 10 KiB. Only the newest limits.texts survive, so the first kept
  // token is at index 10000 - limits.texts.
  for (int i = 0; i < 10000; ++i) tokens.push_back(*texts.put(std::string(10 * 1024, 'a' + i % 26), "main"));
  EXPECT_EQ(texts.drop_expired(), limits.texts);
  EXPECT_EQ(texts.bytes_kept(), limits.texts * 10 * 1024);
  EXPECT_EQ(texts.take(tokens.front(), "main"), std::nullopt);
  EXPECT_EQ(texts.take(tokens[10000 - limits.texts - 1], "main"), std::nullopt);
  EXPECT_TRUE(texts.take(tokens[10000 - limits.texts], "main").has_value()) << "the newest are kept";

  // By bytes: big texts push the oldest out; one too big for the store is refused.
  ServedTexts small(60s, ServedTexts::Clock::now, ServedTexts::Limits{8, 100});
  auto a = small.put(std::string(40, 'a'), "main");
  auto b = small.put(std::string(40, 'b'), "main", "main");
  auto c = small.put(std::string(40, 'c'), "main");
  EXPECT_EQ(small.take(*a, "main"), std::nullopt);
  EXPECT_EQ(small.bytes_kept(), 80u);
  EXPECT_FALSE(small.put(std::string(101, 'x'), "main").ok());
  // Growing past the store drops the text that grows, never the others.
  EXPECT_FALSE(small.append(*b, "main", std::string(70, 'b')));
  EXPECT_EQ(small.take(*b, "main"), std::nullopt);
  EXPECT_EQ(small.take(*c, "main"), std::string(40, 'c'));
  EXPECT_EQ(small.bytes_kept(), 0u);
}

// An open's text belongs to the window's newest open: a later open drops it
// at once, and an open overtaken before it is done keeps nothing.
TEST(ServedTexts, ANewTurnDropsTheTextOfTheOneItOvertook) {
  ServedTexts texts(60s);
  // begin_turn starts a new turn for a window and slot. put_in_turn keeps the text only while that
  // turn is still the newest.
  const auto first = texts.begin_turn("main", "open");
  auto kept = texts.put_in_turn("第一章", "main", "open", first);
  ASSERT_TRUE(kept.ok() && kept->has_value());
  const auto second = texts.begin_turn("main", "open");
  EXPECT_EQ(texts.take(**kept, "main"), std::nullopt) << "dropped when the later open began";
  EXPECT_EQ(texts.bytes_kept(), 0u);
  const auto third = texts.begin_turn("main", "open");
  // second was overtaken by third, so the call succeeds but returns no token and keeps nothing.
  auto overtaken = texts.put_in_turn("第二章", "main", "open", second);
  ASSERT_TRUE(overtaken.ok());
  EXPECT_FALSE(overtaken->has_value());
  EXPECT_EQ(texts.drop_expired(), 0u) << "an overtaken open keeps nothing";
  // Other windows and slots keep their own turns.
  auto tool = texts.put_in_turn("工具", "tool-1", "open", texts.begin_turn("tool-1", "open"));
  auto newest = texts.put_in_turn("第三章", "main", "open", third);
  ASSERT_TRUE(newest.ok() && newest->has_value() && tool.ok() && tool->has_value());
  EXPECT_EQ(texts.take(**newest, "main"), "第三章");
  EXPECT_EQ(texts.take(**tool, "tool-1"), "工具");
}

TEST(ServedTexts, AClosedWindowsTextsGo) {
  ServedTexts texts(60s);
  auto for_tool = texts.put("给工具", "tool-1", "main");
  auto from_tool = texts.put("给主窗口", "main", "tool-1");
  auto kept = texts.put("留下", "main");
  // Drops texts where the window is either the reader or the writer, and leaves the rest.
  texts.drop_window("tool-1");
  EXPECT_EQ(texts.take(*for_tool, "tool-1"), std::nullopt);
  EXPECT_EQ(texts.take(*from_tool, "main"), std::nullopt);
  EXPECT_EQ(texts.take(*kept, "main"), "留下");
}

}  // namespace
}  // namespace sornel::shell
