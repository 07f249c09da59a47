// A reader's own chapter rule over a book built to hurt a backtracking
// engine: a novel with one line of 100,000 "a" and a "b" in it. The nested
// repetition "(a+)+$" against a plain rule on the same book, in the same
// run; RE2 keeps the two within a small factor (a backtracking engine would
// not finish the hostile one at all).
//   local_rule_bench [SAMPLES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "local/chapter_rule.h"

namespace {

std::string book() {
  std::string body;
  for (int i = 0; i < 185; ++i) body += "\u3000\u3000山风吹过石谷，少年握紧了手中的剑，远处钟声悠长。\n";
  std::string text;
  for (int c = 1; c <= 200; ++c) {
    text += "第" + std::to_string(c) + "章 石谷之" + std::to_string(c) + "\n" + body;
    if (c == 100) text += std::string(100000, 'a') + "b\n";
  }
  return text;
}

// Median milliseconds of one split by the rule.
double split_ms(const std::string& text, const char* rule, int samples, std::size_t& chapters) {
  std::vector<double> times;
  for (int i = 0; i < samples; ++i) {
    std::string copy = text;
    const auto t0 = std::chrono::steady_clock::now();
    auto split = sornel::local::split_chapters_by_rule(std::move(copy), "书.txt", rule);
    const auto t1 = std::chrono::steady_clock::now();
    if (!split) {
      std::fprintf(stderr, "%s\n", split.error().c_str());
      std::exit(1);
    }
    chapters = split->book.chapters.size();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string text = book();
  std::size_t hostile_chapters = 0;
  std::size_t plain_chapters = 0;
  const double plain = split_ms(text, "^第.+章", samples, plain_chapters);
  const double hostile = split_ms(text, "(a+)+$", samples, hostile_chapters);
  std::printf("book: %.1f MB, %zu chapters by the plain rule, %zu by the hostile one\n", text.size() / 1e6,
              plain_chapters, hostile_chapters);
  std::printf("plain rule ^第.+章:   %8.2f ms (reference)\n", plain);
  std::printf("hostile rule (a+)+$: %8.2f ms  %.2fx the plain rule\n", hostile, hostile / plain);
  return 0;
}
