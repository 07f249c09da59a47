// The offline library, measured against references taken in the same run:
// a stored chapter read back vs. the same chapter downloaded from loopback;
// caching a book of N chapters from a local site that answers each page after
// 30 ms vs. the floor of two requests at a time (N x 30 ms / 2); the writer's
// time per chapter; TXT and EPUB export of N chapters vs. writing their text
// to a file; the file's size vs. the UTF-8 size of the texts it holds.
// N is 2,000 (SORNEL_BENCH_CHAPTERS changes it). Chapter texts are real ones
// from ../shared/pages when present, each made distinct.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "collecting_reporter.h"
#include "library/library.h"
#include "test_server.h"
#include "text/decode.h"
#include "url/url.h"
#include "web/extract_page.h"
#include "web/fetch.h"

namespace {

using sornel::library::Json;
using sornel::library::Library;
using sornel::library::LibraryOptions;
using namespace std::chrono_literals;

// Reads the chapter count from SORNEL_BENCH_CHAPTERS. atoi gives 0 for text that is not a number,
// so an unparsable value or any value below 10 becomes 10. An unset variable gives 2000.
int chapter_count() {
  const char* value = std::getenv("SORNEL_BENCH_CHAPTERS");
  return value ? std::max(10, std::atoi(value)) : 2000;
}

// Reads the whole file as raw bytes. Binary mode means no newline translation, and a file that
// cannot be opened gives an empty string.
std::string read_all(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Real chapter texts, or a fallback of varied prose when the pages are absent.
const std::vector<std::string>& base_texts() {
  // A lambda builds the texts once, on the first call, and every later call returns the same
  // vector, so the pages are read and extracted only once per run.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> found;
    const std::string folder = std::string(SORNEL_SHARED_DIR) + "/pages";
    if (std::filesystem::is_directory(folder)) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Only files whose names contain "_chapter_" count. The name is appended to a made-up
        // address so that extract_page has a URL to work against.
        if (name.find("_chapter_") == std::string::npos) continue;
        auto address = sornel::url::parse("http://example.com/" + name);
        auto page = sornel::web::extract_page(*address, sornel::text::decode_text_owned(read_all(entry.path())));
        // Pages with 2000 bytes of text or fewer are dropped; size() counts bytes, not characters.
        if (page.text.size() > 2000) found.push_back(page.text);
      }
    }
    // The fallback uses a fixed seed, so the generated text is identical on every run. Each step
    // appends a lead byte from 0xE4 to 0xE8 and two bytes from 0x80 to 0xBF, which makes one
    // three-byte UTF-8 sequence. A newline follows every 40 of them, giving 3000 sequences in 75
    // lines.
    if (found.empty()) {
      std::fprintf(stderr, "no sample pages in %s: generated text instead\n", folder.c_str());
      std::string text;
      unsigned state = 1;
      for (int i = 0; i < 3000; ++i) {
        state = state * 1664525u + 1013904223u;
        text += static_cast<char>(0xE4 + (state >> 28) % 5);
        text += static_cast<char>(0x80 + (state >> 20) % 64);
        text += static_cast<char>(0x80 + (state >> 12) % 64);
        if (i % 40 == 39) text += '\n';
      }
      found.push_back(text);
    }
    return found;
  }();
  return texts;
}

// Chapter n: a real text, its lines rotated by n so that no two are alike.
std::string chapter_text(int n) {
  // The base text is picked by n modulo the number of texts, and its lines are then rotated n
  // places. With three lines A, B, C and n = 2, the result is "C\nA\nB". An empty base gives an
  // empty text.
  const std::string& base = base_texts()[static_cast<std::size_t>(n) % base_texts().size()];
  std::vector<std::string> lines;
  std::stringstream in(base);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[(i + static_cast<std::size_t>(n)) % lines.size()];
  }
  return text;
}

// Wraps chapter_text(n) in a page with a title, a heading and one <p> per line inside div#content.
// This is the HTML the local site serves for chapter n.
std::string chapter_html(int n) {
  std::string html = "<html><head><title>第" + std::to_string(n) + "章</title></head><body><h1>第" +
                     std::to_string(n) + "章 标题</h1><div id=\"content\">";
  std::stringstream in(chapter_text(n));
  for (std::string line; std::getline(in, line);) html += "<p>" + line + "</p>";
  return html + "</div></body></html>";
}

// The local site: "/book/" lists the chapters, "/book/N.html" is chapter N after `delay`.
struct Site {
  // Each chapter request reads this through load(), so a value set from a benchmark applies to the
  // requests that follow. The catalog request is never delayed.
  std::atomic<int> delay_ms{0};
  int chapters = chapter_count();
  std::string catalog;
  // The handler answers "/book/" with the catalog and any other target with a chapter page. The
  // chapter number is parsed from the seventh character on, so "/book/12.html" gives
  // atoi("12.html") = 12.
  sornel::web::testing::TestServer server{[this](const sornel::web::testing::Request& request,
                                                 sornel::web::testing::Connection& connection) {
    if (request.target == "/book/") {
      connection.respond(200, catalog);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
    connection.respond(200, chapter_html(std::atoi(request.target.c_str() + 6)));
  }};
  // The catalog links chapters 1 to `chapters`, each as a site-relative "/book/N.html", one anchor
  // per line.
  Site() {
    catalog = "<html><body><h1>书</h1>";
    for (int i = 1; i <= chapters; ++i) {
      catalog += "<a href=\"/book/" + std::to_string(i) + ".html\">第" + std::to_string(i) + "章 标题</a>\n";
    }
    catalog += "</body></html>";
  }
};

// One site serves the whole process and starts on first use, so the server exists only when a
// benchmark that needs it runs.
Site& site() {
  static Site instance;
  return instance;
}

// mkdtemp replaces the XXXXXX in the pattern to make a fresh folder. The destructor deletes the
// folder and everything the benchmarks wrote into it.
struct Folder {
  std::string path;
  Folder() {
    char pattern[] = "/tmp/sornel-library-bench-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

// A single static folder, so every library, export and plain file lands in the same place and is
// removed at process exit.
Folder& folder() {
  static Folder instance;
  return instance;
}

// Builds a page result as keep_page takes it here: chapter n's title and text under the given URL,
// with an empty book title and empty navigation links.
Json page_answer(const std::string& url, int n) {
  return Json{{"title", "第" + std::to_string(n) + "章"}, {"text", chapter_text(n)}, {"url", url},
              {"host", "127.0.0.1"}, {"bookTitle", ""}, {"nextPageUrl", ""}, {"previousPageUrl", ""},
              {"nextChapterUrl", ""}, {"previousChapterUrl", ""}, {"catalogUrl", ""}};
}

// One library filled with N chapters by keep_page, shared by the reading and export benchmarks.
struct Filled {
  std::string path = folder().path + "/filled.sqlite3";
  std::unique_ptr<Library> library;
  // text_bytes is the UTF-8 size of every kept text, and seconds_storing is the time of the
  // keep_page loop alone. main prints both.
  std::size_t text_bytes = 0;
  double seconds_storing = 0;
  Filled() {
    library = std::make_unique<Library>(LibraryOptions{path, {}, {}, {}, {}});
    const std::string catalog_url = "http://example.com/book/";
    // The catalog is kept before any chapter and lists the same URLs that the chapters are then
    // kept under.
    Json chapters = Json::array();
    for (int i = 1; i <= chapter_count(); ++i) {
      chapters.push_back({{"title", "第" + std::to_string(i) + "章 标题"}, {"url", catalog_url + std::to_string(i)}});
    }
    (void)library->keep_catalog(catalog_url, false, catalog_url, "书", Json{{"title", "书"}, {"url", catalog_url}, {"chapters", chapters}});
    // All answers are built before the clock starts, so seconds_storing covers only the keep_page
    // calls and not chapter_text.
    std::vector<Json> answers;
    for (int i = 1; i <= chapter_count(); ++i) {
      answers.push_back(page_answer(catalog_url + std::to_string(i), i));
      text_bytes += answers.back()["text"].get_ref<const std::string&>().size();
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= chapter_count(); ++i) {
      (void)library->keep_page(catalog_url + std::to_string(i), false, catalog_url, "", answers[static_cast<std::size_t>(i - 1)]);
    }
    seconds_storing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// The library is built on the first call, which happens before the loop of the first benchmark
// that reads it. Filling the library is therefore never inside a timed iteration.
Filled& filled() {
  static Filled instance;
  return instance;
}

void stored_chapter_read(benchmark::State& state) {
  Library& library = *filled().library;
  // n walks 1..N and wraps. With N = 2000, 2000 % 2000 + 1 gives 1 again, so the reads cover every
  // stored chapter in turn.
  int n = 1;
  for (auto _ : state) {
    auto page = library.page("http://example.com/book/" + std::to_string(n), false);
    benchmark::DoNotOptimize(page);
    n = n % chapter_count() + 1;
  }
}

void fetch_page_loopback(benchmark::State& state) {
  // Zero delay, so this times a loopback download of the same chapter numbers that the read above
  // takes from storage.
  site().delay_ms = 0;
  int n = 1;
  for (auto _ : state) {
    auto page = sornel::web::fetch_page(site().server.url("/book/" + std::to_string(n) + ".html"));
    benchmark::DoNotOptimize(page);
    n = n % chapter_count() + 1;
  }
}

void keep_chapter(benchmark::State& state) {
  Library& library = *filled().library;
  // One answer is reused for every call, so the loop times the write rather than building the
  // text. URLs cycle over 200 under the "again" catalog, so after 200 iterations each keep is for
  // a URL kept before. These pages go into the same file that main measures at the end.
  const Json answer = page_answer("http://example.com/again", 7);
  int n = 0;
  for (auto _ : state) {
    (void)library.keep_page("http://example.com/again/" + std::to_string(n++ % 200), false, "again", "", answer);
  }
}

void export_txt(benchmark::State& state) {
  for (auto _ : state) {
    // Each of the 3 iterations writes the whole book to the same output path. A failed export
    // stops the benchmark with the library's error text.
    auto report = filled().library->export_book("http://example.com/book/", "txt", folder().path + "/book.txt");
    if (!report) state.SkipWithError(report.error().c_str());
  }
}

void export_epub(benchmark::State& state) {
  for (auto _ : state) {
    auto report = filled().library->export_book("http://example.com/book/", "epub", folder().path + "/book.epub");
    if (!report) state.SkipWithError(report.error().c_str());
  }
}

// The floor of an export: the texts written to a file as they are.
void write_texts(benchmark::State& state) {
  // The texts are made before the loop. Each iteration writes them back to back, with no
  // separators, into one file.
  std::vector<std::string> texts;
  for (int i = 1; i <= chapter_count(); ++i) texts.push_back(chapter_text(i));
  for (auto _ : state) {
    std::FILE* file = std::fopen((folder().path + "/plain.txt").c_str(), "wb");
    for (const auto& text : texts) std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

// cache_book writes this and main reads it. It stays 0 when cache_book does not run or fails, and
// main then leaves out the caching line.
double cache_seconds = 0;

void cache_book(benchmark::State& state) {
  // From here on, every chapter request waits 30 ms.
  site().delay_ms = 30;
  for (auto _ : state) {
    // Putting the iteration count in the name gives each iteration a new, empty library file.
    const std::string path = folder().path + "/cache-" + std::to_string(state.iterations()) + ".sqlite3";
    Library library(LibraryOptions{path, {}, {}, {}, {}});
    library.set_settings(0, 0);
    // The clock runs from queuing the book until the cacher reports idle. It covers all chapter
    // downloads, not just the call that queues them.
    const auto start = std::chrono::steady_clock::now();
    auto queued = library.cache_book(site().server.url("/book/"), site().server.url("/book/"), false, "书");
    if (!queued) {
      state.SkipWithError(queued.error().c_str());
      break;
    }
    library.cacher().wait_idle(std::chrono::hours(1));
    cache_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

// UseRealTime reports wall-clock time, matching the reporter's Wall clock in main. The slow
// benchmarks run a fixed 3 iterations, or 1 for cache_book.
BENCHMARK(stored_chapter_read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fetch_page_loopback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keep_chapter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(export_txt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(export_epub)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(write_texts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(cache_book)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  sornel::bench::CollectingReporter reporter(sornel::bench::CollectingReporter::Clock::Wall);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.seconds;
  // Returns the seconds of the first result whose name starts with `name`, so "export_txt" also
  // matches a name with a suffix such as "/real_time". Returns 0.0 when nothing matches.
  auto time = [&](const std::string& name) {
    for (const auto& [key, value] : t) {
      if (key.rfind(name, 0) == 0) return value;
    }
    return 0.0;
  };
  const int n = chapter_count();
  std::printf("\nSummary (%d chapters; wall-clock time)\n", n);
  std::printf("  stored chapter read: %.3f ms, x%.3f the loopback download of the same chapter (%.3f ms)\n",
              time("stored_chapter_read") * 1e3, time("stored_chapter_read") / time("fetch_page_loopback"),
              time("fetch_page_loopback") * 1e3);
  std::printf("  writer time per chapter: %.3f ms (keep_page, waited for); first fill %.3f ms per chapter\n",
              time("keep_chapter") * 1e3, filled().seconds_storing * 1e3 / n);
  if (cache_seconds > 0) {
    // The floor is two requests at a time, 30 ms each. With N = 2000 that is 2000 × 0.030 / 2 = 30
    // s.
    const double floor = n * 0.030 / 2;
    std::printf("  caching %d chapters at 30 ms a page: %.2f s, x%.3f the floor of %.2f s\n", n, cache_seconds,
                cache_seconds / floor, floor);
  }
  std::printf("  export TXT: %.1f ms, EPUB: %.1f ms; writing the bare texts: %.1f ms (x%.2f, x%.2f)\n",
              time("export_txt") * 1e3, time("export_epub") * 1e3, time("write_texts") * 1e3,
              time("export_txt") / time("write_texts"), time("export_epub") / time("write_texts"));
  filled().library.reset();  // a clean close folds the journal into the file
  // The struct is zero-initialized, so a failed stat leaves st_size at 0. A 30 MB file holding 20
  // MB of text prints x1.500.
  struct stat info{};
  ::stat(filled().path.c_str(), &info);
  std::printf("  library file: %.2f MB for %.2f MB of UTF-8 text: x%.3f\n", info.st_size / 1e6,
              filled().text_bytes / 1e6, static_cast<double>(info.st_size) / static_cast<double>(filled().text_bytes));
  benchmark::Shutdown();
  return 0;
}
