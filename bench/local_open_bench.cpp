// The core's share of opening a local novel: read_text_file then
// split_chapters, as open_local_book runs them, each sample in a fresh child
// process (a reader opens a book in memory it has not touched yet). A 20 MB
// GBK novel and 20 MB of the same novel in UTF-8, against a 20 KB GBK book opened the
// same way in the same run. The smart split (split_smart_chapters) of the
// novel and of a 20 MB GBK novel hard-wrapped at 35 characters with its own
// table of contents, each against the exact split of the same file. The
// smart split of a book with a table of 200,000 contents entries against the
// smart split of a novel of the same size, and against the exact split of the
// same book.
//   local_open_bench [SAMPLES]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "local/local_book.h"
#include "local/smart_split.h"
#include "text/text_file.h"

namespace {

// The reader bench's novel: 2,000 chapters of about 5,000 characters.
std::string novel(int chapters) {
  std::string body;
  for (int i = 0; i < 185; ++i) body += "\u3000\u3000山风吹过石谷，少年握紧了手中的剑，远处钟声悠长。\n";
  for (int i = 0; i < 5; ++i) body += "\u3000\u3000他捡起一块灵石。\n";
  std::string text;
  for (int c = 1; c <= chapters; ++c) text += "第" + std::to_string(c) + "章 石谷之" + std::to_string(c) + "\n" + body;
  return text;
}

// A title page, a table of 2,000 chapters in digits, then the body in
// Chinese numerals, hard-wrapped at 35 characters, CRLF: every smart rule has work to do.
std::string wrapped_novel() {
  static const char* kSentences[] = {"风从山谷里吹来，带着潮湿的泥土气息，", "远处的灯火一盏一盏熄灭。",
                                     "他握紧了手中的剑，低声道：“走吧。”",
                                     "夜色很深，谁也没有说话，只有马蹄声在石板路上回响，", "直到天边泛起鱼肚白。"};
  static const char* kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  auto chinese = [](int n) {
    // 1..2000 as a heading writes it: 十二, 一百零五, 两千 is written 二千 here.
    std::string out;
    const int thousands = n / 1000, hundreds = n / 100 % 10, tens = n / 10 % 10, ones = n % 10;
    if (thousands) out += std::string(kDigits[thousands]) + "千";
    if (hundreds) out += std::string(kDigits[hundreds]) + "百";
    else if (thousands && (tens || ones)) out += "零";
    if (tens) out += (tens == 1 && n < 20 ? std::string() : std::string(kDigits[tens])) + "十";
    else if (hundreds && ones) out += "零";
    if (ones) out += kDigits[ones];
    return out;
  };
  std::string text = "长夜行\r\n作者：无名\r\n\r\n目录\r\n";
  for (int c = 1; c <= 2000; ++c) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", c);
    text += "第" + std::string(number) + "章 夜行之" + std::to_string(c) + "\r\n";
  }
  text += "\r\n";
  // Just under the 20 MB limit in GBK, two bytes a character.
  const std::size_t per_chapter = 20u * 1000 * 1000 * 92 / 100 / 2 / 2000;
  for (int c = 1; c <= 2000; ++c) {
    text += "第" + chinese(c) + "章 夜行之" + std::to_string(c) + "\r\n\r\n";
    for (std::size_t p = 0, written = 0; written < per_chapter; ++p) {
      std::string paragraph = "\u3000\u3000";
      for (std::size_t k = 0; k < 6; ++k) paragraph += kSentences[(c + p + k) % 5];
      // Every character here takes three bytes in UTF-8.
      const std::size_t characters = paragraph.size() / 3;
      written += characters;
      for (std::size_t at = 0; at < characters; at += 35) {
        text += paragraph.substr(at * 3, 35 * 3) + "\r\n";
      }
    }
    text += "\r\n";
  }
  return text;
}

// A title line, a table of `entries` headings, then as many chapters of one
// character each: a run of headings per chapter after the contents.
std::string long_contents(int entries) {
  std::string text = "书\n";
  for (int c = 1; c <= entries; ++c) text += "第" + std::to_string(c) + "章\n";
  for (int c = 1; c <= entries; ++c) text += "第" + std::to_string(c) + "章\n字\n";
  return text;
}

void write_file(const std::string& path, const std::string& utf8, bool gbk) {
  const std::string plain = path + ".utf8";
  FILE* out = std::fopen(gbk ? plain.c_str() : path.c_str(), "wb");
  std::fwrite(utf8.data(), 1, utf8.size(), out);
  std::fclose(out);
  if (!gbk) return;
  const std::string command = "iconv -f UTF-8 -t GB18030 '" + plain + "' > '" + path + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "iconv failed\n");
    std::exit(1);
  }
}

// Milliseconds for one open in a fresh child.
double open_once(const std::string& path, bool smart = false) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    auto file = sornel::text::read_text_file(path);
    if (!file) _exit(2);
    auto book = smart ? sornel::local::split_smart_chapters(std::move(file->text), file->name).book
                      : sornel::local::split_chapters(std::move(file->text), file->name);
    const auto t1 = std::chrono::steady_clock::now();
    if (book.chapters.size() < 2) _exit(2);
    const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (::write(pipe_fds[1], &ms, sizeof ms) != sizeof ms) _exit(3);
    _exit(0);
  }
  ::close(pipe_fds[1]);
  double ms = -1;
  if (::read(pipe_fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (ms < 0) {
    std::fprintf(stderr, "open failed: %s\n", path.c_str());
    std::exit(1);
  }
  return ms;
}

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 9;
  char folder[] = "/tmp/sornel-open-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string dir = folder;
  const std::string big = novel(2000);
  write_file(dir + "/big.txt", big, true);
  // As many chapters as stay under the 20 MB limit in UTF-8.
  const std::size_t per_chapter = big.size() / 2000;
  write_file(dir + "/big-utf8.txt", novel(static_cast<int>(sornel::text::kMaxTextFileSize / per_chapter) - 1), false);
  write_file(dir + "/small.txt", novel(4), true);
  write_file(dir + "/wrapped.txt", wrapped_novel(), true);
  const std::string contents = long_contents(200000);
  write_file(dir + "/contents.txt", contents, false);
  write_file(dir + "/contents-50k.txt", long_contents(50000), false);
  write_file(dir + "/contents-100k.txt", long_contents(100000), false);
  // A novel of the same size, in whole chapters.
  write_file(dir + "/same-size.txt", novel(static_cast<int>(contents.size() / per_chapter) + 1), false);
  std::vector<double> small, gbk, utf8, smart_gbk, wrapped, smart_wrapped, smart_contents, smart_same, exact_contents, smart_50k, smart_100k;
  // Interleaved, so that load on the machine falls on all three alike.
  for (int i = 0; i < samples; ++i) {
    small.push_back(open_once(dir + "/small.txt"));
    gbk.push_back(open_once(dir + "/big.txt"));
    utf8.push_back(open_once(dir + "/big-utf8.txt"));
    smart_gbk.push_back(open_once(dir + "/big.txt", true));
    wrapped.push_back(open_once(dir + "/wrapped.txt"));
    smart_wrapped.push_back(open_once(dir + "/wrapped.txt", true));
    smart_contents.push_back(open_once(dir + "/contents.txt", true));
    smart_same.push_back(open_once(dir + "/same-size.txt", true));
    exact_contents.push_back(open_once(dir + "/contents.txt"));
    smart_50k.push_back(open_once(dir + "/contents-50k.txt", true));
    smart_100k.push_back(open_once(dir + "/contents-100k.txt", true));
  }
  const double s = median(small), g = median(gbk), u = median(utf8);
  std::printf("read+decode+split, median of %d fresh processes:\n", samples);
  std::printf("  20 MB GBK:   %.0f x the 20 KB GBK book (%.1f ms vs %.2f ms)\n", g / s, g, s);
  std::printf("  20 MB UTF-8: %.0f x the 20 KB GBK book (%.1f ms); %.2f x the GBK open\n", u / s, u, u / g);
  const double sg = median(smart_gbk), w = median(wrapped), sw = median(smart_wrapped);
  std::printf("  smart split, 20 MB GBK: %.2f x the exact (%.1f ms)\n", sg / g, sg);
  std::printf("  smart split, 20 MB GBK hard-wrapped with contents: %.2f x the exact (%.1f ms vs %.1f ms)\n", sw / w, sw, w);
  const double sc = median(smart_contents), ss = median(smart_same);
  std::printf("  smart split, %.1f MB with 200,000 contents entries: %.2f x a novel of the same size (%.1f ms vs %.1f ms;"
              " target at most 2 x)\n",
              static_cast<double>(contents.size()) / 1e6, sc / ss, sc, ss);
  // What 200,000 chapters cost by themselves: the exact rule finds them too.
  const double ec = median(exact_contents);
  std::printf("  the same book split the exact way: %.2f x the novel (%.1f ms); the smart split %.2f x the exact\n",
              ec / ss, ec, sc / ec);
  // Linear: the time per entry stays the same as the table grows.
  std::printf("  smart split per contents entry: %.2f us at 50,000, %.2f us at 100,000, %.2f us at 200,000\n",
              median(smart_50k) * 1e3 / 5e4, median(smart_100k) * 1e3 / 1e5, sc * 1e3 / 2e5);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
