// The core's share of opening a local novel: read_text_file then
// split_chapters, as open_local_book runs them, each sample in a fresh child
// process (a reader opens a book in memory it has not touched yet). A 20 MB
// GBK novel and 20 MB of the same novel in UTF-8, against a 20 KB GBK book opened the
// same way in the same run.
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
double open_once(const std::string& path) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    auto file = sornel::text::read_text_file(path);
    if (!file) _exit(2);
    auto book = sornel::local::split_chapters(std::move(file->text), file->name);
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
  std::vector<double> small, gbk, utf8;
  // Interleaved, so that load on the machine falls on all three alike.
  for (int i = 0; i < samples; ++i) {
    small.push_back(open_once(dir + "/small.txt"));
    gbk.push_back(open_once(dir + "/big.txt"));
    utf8.push_back(open_once(dir + "/big-utf8.txt"));
  }
  const double s = median(small), g = median(gbk), u = median(utf8);
  std::printf("read+decode+split, median of %d fresh processes:\n", samples);
  std::printf("  20 MB GBK:   %.0f x the 20 KB GBK book (%.1f ms vs %.2f ms)\n", g / s, g, s);
  std::printf("  20 MB UTF-8: %.0f x the 20 KB GBK book (%.1f ms); %.2f x the GBK open\n", u / s, u, u / g);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
