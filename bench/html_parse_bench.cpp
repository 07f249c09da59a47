// HTML parse throughput of Document::parse beside the parser library's bare
// parse (its floor: ours adds the depth guard and the repairs around it), gumbo
// (a reference only, never linked into the program) and memcpy, measured in
// the same run, on a 200 KB chapter page, a 12 MiB page of links, a 12 MiB
// page of one paragraph and the saved pages of the shared folder; and the cost
// of deep nesting against a flat page with as many elements. The summary
// prints ratios.
//   html_parse_bench [--benchmark_...]
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <myhtml/myhtml.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "collecting_reporter.h"
#include "html/access.h"
#include "html/document.h"
#include "memory_state.h"

namespace {

using sornel::html::Document;

// Deterministic filler: common hanzi in sentences of varying length.
std::string chinese_sentence(std::uint32_t& state) {
  // 27 two-character words; the modulus below uses the array's element count, so adding words
  // needs no other change.
  static const char* const words[] = {"天色", "渐暗", "少年", "抬头", "望去", "只见", "远处", "山峰", "云雾",
                                      "缭绕", "心中", "暗道", "不好", "一声", "长啸", "剑光", "如虹", "破空",
                                      "而来", "众人", "大惊", "纷纷", "后退", "此时", "他的", "目光", "坚定"};
  std::string out;
  // A 32-bit linear congruential step that wraps on overflow; only bits 16 and up are used, since
  // the low bits of such a generator repeat with short periods.
  state = state * 1103515245 + 12345;
  // 4 to 15 words per sentence.
  const int length = 4 + static_cast<int>((state >> 16) % 12);
  for (int i = 0; i < length; ++i) {
    state = state * 1103515245 + 12345;
    out += words[(state >> 16) % (sizeof words / sizeof *words)];
    // A comma after the 5th, 10th and 15th word.
    if (i % 5 == 4) out += "，";
  }
  // Bit 8 of the last state picks the closing mark, so the choice follows from state and the
  // output repeats from run to run.
  out += (state & 0x100) ? "。" : "！";
  return out;
}

std::string page_head(const char* title) {
  // All three synthetic pages begin with this head, so each carries the same scripts, stylesheets
  // and style block.
  std::string out = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  out += title;
  out += "</title>\n";
  for (int i = 0; i < 6; ++i) {
    out += "<link rel=\"stylesheet\" href=\"/static/css/style" + std::to_string(i) + ".css?v=20240101\">\n";
    out += "<script src=\"/static/js/lib" + std::to_string(i) + ".js\" type=\"text/javascript\"></script>\n";
  }
  // An inline script whose text holds <, > and && that would be markup outside a script, so the
  // parser's script handling is part of the measured work.
  out +=
      "<script>var _hmt = _hmt || []; (function() { var hm = document.createElement(\"script\"); "
      "hm.src = \"https://hm.example.com/hm.js?abc\"; var s = document.getElementsByTagName(\"script\")[0]; "
      "s.parentNode.insertBefore(hm, s); if (a < b && c > d) { go(); } })();</script>\n";
  out += "<style>body{margin:0;font-size:16px}#content{line-height:1.8}.nav a{color:#333}</style>\n</head>\n";
  return out;
}

std::string page_navigation() {
  std::string out = "<div class=\"header\"><div class=\"nav\"><ul>\n";
  // Forty category links in a list, then a search form.
  for (int i = 0; i < 40; ++i) {
    out += "<li><a href=\"/sort/" + std::to_string(i) + "/\" title=\"分类" + std::to_string(i) +
           "\">分类小说" + std::to_string(i) + "</a></li>\n";
  }
  out +=
      "</ul></div><div class=\"search\"><form action=\"/search\" method=\"get\"><input type=\"text\" "
      "name=\"q\" placeholder=\"搜索书名或作者\"><button type=\"submit\">搜索</button></form></div></div>\n";
  return out;
}

// A chapter page as novel sites serve them: head with scripts, a menu, the
// chapter in a content div (paragraphs and br-separated lines), links around it.
std::string chapter_page(std::size_t size) {
  // Fixed head, menu, breadcrumbs and links come first; the loop below fills the rest up to size.
  std::string out = page_head("第一百二十三章 风起云涌_某某小说_笔趣阁");
  out += "<body>\n" + page_navigation();
  out +=
      "<div class=\"box_con\"><div class=\"con_top\"><a href=\"/\">首页</a> &gt; <a href=\"/book/123/\">"
      "某某小说</a> &gt; 第一百二十三章 风起云涌</div>\n<div class=\"bookname\"><h1>第一百二十三章 "
      "风起云涌</h1>\n";
  const std::string links =
      "<div class=\"bottem1\"><a href=\"/book/123/122.html\">上一章</a> &larr; <a "
      "href=\"/book/123/\">章节目录"
      "</a> &rarr; <a href=\"/book/123/124.html\">下一章</a> <a "
      "href=\"javascript:addBookCase(123);\">加入书签"
      "</a></div>\n";
  // The same previous, contents and next links appear above and below the chapter text.
  out += links + "</div>\n<div id=\"content\" class=\"content\">\n";
  const std::string tail =
      "</div>\n" + links +
      "</div>\n<div class=\"footer\"><p>本站所有小说为转载作品，"
      "所有章节均由网友上传，转载至本站只是为了宣传，让更多读者欣赏。</p><p>Copyright &copy; "
      "2024 笔趣阁 All Rights Reserved.</p></div>\n<script>read_bottom();</script>\n"
      "</body>\n</html>\n";
  std::uint32_t state = 7;
  // Lines are added while page plus tail is below size, so the result reaches at least size and
  // exceeds it by less than one line.
  for (int line = 0; out.size() + tail.size() < size; ++line) {
    std::string sentences;
    for (int s = 0; s < 3; ++s) sentences += chinese_sentence(state);
    // Even lines are paragraphs opened with full-width spaces; odd lines are &nbsp;-indented text
    // ending in two br tags.
    if (line % 2 == 0) {
      out += "<p>　　" + sentences + "</p>\n";
    } else {
      out += "&nbsp;&nbsp;&nbsp;&nbsp;" + sentences + "<br /><br />\n";
    }
  }
  return out + tail;
}

// A long page: a catalog of chapter links and summaries up to `size` bytes.
std::string long_page(std::size_t size) {
  std::string out =
      page_head("某某小说最新章节列表") + "<body>\n" + page_navigation() + "<div id=\"list\"><dl>\n";
  const std::string tail = "</dl></div>\n</body>\n</html>\n";
  std::uint32_t state = 11;
  // Each entry is a link with a title attribute and a summary span; n numbers chapters from 1.
  for (int n = 1; out.size() + tail.size() < size; ++n) {
    out += "<dd><a href=\"/book/123/" + std::to_string(n) + ".html\" title=\"第" + std::to_string(n) +
           "章\">第" + std::to_string(n) + "章 " + chinese_sentence(state) + "</a><span class=\"summary\">" +
           chinese_sentence(state) + "</span></dd>\n";
  }
  return out + tail;
}

// A long page that is one paragraph of text.
std::string one_paragraph_page(std::size_t size) {
  // Sentences only, with no tags inside the one p, until the size is reached.
  std::string out = page_head("某某小说全文") + "<body>\n<div id=\"content\"><p>";
  const std::string tail = "</p></div>\n</body>\n</html>\n";
  std::uint32_t state = 17;
  while (out.size() + tail.size() < size) out += chinese_sentence(state);
  return out + tail;
}

std::string repeated(const char* piece, std::size_t count) {
  std::string out;
  // Reserves the exact final size so the loop never reallocates.
  out.reserve(std::strlen(piece) * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// The three synthetic pages are built by these member initializers whenever a Corpus is made;
// shared_bytes is the sum of shared_pages' sizes.
struct Corpus {
  std::string chapter = chapter_page(200 * 1024);
  std::string long_page_12mib = long_page(12 * 1024 * 1024);
  std::string paragraph_12mib = one_paragraph_page(12 * 1024 * 1024);
  std::vector<std::string> shared_pages;
  std::size_t shared_bytes = 0;
};

const Corpus& corpus() {
  // Built once, on the first call; main calls corpus() before running benchmarks, so building the
  // pages never falls inside a timing.
  static const Corpus data = [] {
    Corpus c;
    const std::filesystem::path folder = std::filesystem::path(SORNEL_SHARED_DIR) / "pages";
    if (std::filesystem::is_directory(folder)) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Only .html files are read, whole and as bytes; a missing folder leaves shared_pages
        // empty.
        if (entry.path().extension() != ".html") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        c.shared_bytes += bytes.str().size();
        c.shared_pages.push_back(bytes.str());
      }
    }
    return c;
  }();
  return data;
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
  // Bytes per iteration times iterations, so the report shows throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void parse_ours(benchmark::State& state, const std::string& page, bool cold = false) {
  // Without cold, one untimed parse first so the timed ones start with memory already touched;
  // with cold, release_free_memory runs before every parse instead.
  if (!cold) benchmark::DoNotOptimize(Document::parse(page).document_element());
  for (auto _ : state) {
    if (cold) sornel::bench::release_free_memory(state);
    Document document = Document::parse(page);
    benchmark::DoNotOptimize(document.document_element());
  }
  set_bytes(state, page.size());
}

// The parser library alone: a parser and a tree in single-thread mode.
struct LibraryTree {
  // Both handles are created here, before the constructor's body initializes them; the destructor
  // frees the tree before the parser.
  myhtml_t* parser = myhtml_create();
  myhtml_tree_t* tree = myhtml_tree_create();
  LibraryTree() {
    // One thread in single-thread mode, so the library does not parse on other threads.
    myhtml_init(parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);
    myhtml_tree_init(tree, parser);
  }
  // Copying would destroy the same handles twice.
  LibraryTree(const LibraryTree&) = delete;
  LibraryTree& operator=(const LibraryTree&) = delete;
  ~LibraryTree() {
    myhtml_tree_destroy(tree);
    myhtml_destroy(parser);
  }
  // UTF-8 named, so nothing is detected, as ours.
  void parse(const std::string& page) {
    // The encoding is set before parsing so the library does no detection.
    myhtml_encoding_set(tree, MyENCODING_UTF_8);
    myhtml_parse(tree, MyENCODING_UTF_8, page.data(), page.size());
    benchmark::DoNotOptimize(tree->node_html);
  }
};

// As a program that parses one page uses it: a tree made for the page and destroyed.
void parse_library(benchmark::State& state, const std::string& page, bool cold = false) {
  // The same warm-up as parse_ours; each timed iteration also pays for creating and destroying a
  // tree.
  if (!cold) LibraryTree().parse(page);
  for (auto _ : state) {
    if (cold) sornel::bench::release_free_memory(state);
    LibraryTree().parse(page);
  }
  set_bytes(state, page.size());
}

// The library at its fastest: one tree, cleaned after each parse, so its
// memory is already touched (what our pool of trees gives small pages).
void parse_library_reused(benchmark::State& state, const std::string& page) {
  LibraryTree library;
  library.parse(page);
  // Cleaning after each parse leaves the tree empty for the next one while keeping its memory.
  myhtml_tree_clean(library.tree);
  for (auto _ : state) {
    library.parse(page);
    myhtml_tree_clean(library.tree);
  }
  set_bytes(state, page.size());
}

void parse_gumbo(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    // The output is destroyed inside the loop, so each iteration frees what it built.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  set_bytes(state, page.size());
}

void copy_floor(benchmark::State& state, const std::string& page) {
  // Allocated and touched once, outside the timing; the loop measures only the copy.
  std::string out(page.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), page.data(), page.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the copy count as visible, so it cannot be dropped.
    benchmark::ClobberMemory();
  }
  set_bytes(state, page.size());
}

// These function names are the keys main's summary looks up; renaming one turns its figure there
// into 0.
void chapter_ours(benchmark::State& state) { parse_ours(state, corpus().chapter); }
void chapter_library(benchmark::State& state) { parse_library(state, corpus().chapter); }
void chapter_library_reused(benchmark::State& state) { parse_library_reused(state, corpus().chapter); }
void chapter_gumbo(benchmark::State& state) { parse_gumbo(state, corpus().chapter); }
void chapter_memcpy(benchmark::State& state) { copy_floor(state, corpus().chapter); }
void long_ours(benchmark::State& state) { parse_ours(state, corpus().long_page_12mib); }
void long_ours_cold(benchmark::State& state) { parse_ours(state, corpus().long_page_12mib, true); }
void long_library(benchmark::State& state) { parse_library(state, corpus().long_page_12mib); }
void long_library_cold(benchmark::State& state) { parse_library(state, corpus().long_page_12mib, true); }
void long_library_reused(benchmark::State& state) { parse_library_reused(state, corpus().long_page_12mib); }
void long_gumbo(benchmark::State& state) { parse_gumbo(state, corpus().long_page_12mib); }
void paragraph_ours(benchmark::State& state) { parse_ours(state, corpus().paragraph_12mib); }
void paragraph_ours_cold(benchmark::State& state) { parse_ours(state, corpus().paragraph_12mib, true); }
void paragraph_library(benchmark::State& state) { parse_library(state, corpus().paragraph_12mib); }
void paragraph_library_cold(benchmark::State& state) { parse_library(state, corpus().paragraph_12mib, true); }
void paragraph_library_reused(benchmark::State& state) {
  parse_library_reused(state, corpus().paragraph_12mib);
}

void shared_ours(benchmark::State& state) {
  // With no pages the run is ended with an error before its loop, so no timing is taken.
  if (corpus().shared_pages.empty()) state.SkipWithError("no shared pages");
  // One iteration parses every shared page, matching set_bytes with their summed size.
  for (auto _ : state) {
    for (const auto& page : corpus().shared_pages)
      benchmark::DoNotOptimize(Document::parse(page).document_element());
  }
  set_bytes(state, corpus().shared_bytes);
}
void shared_gumbo(benchmark::State& state) {
  if (corpus().shared_pages.empty()) state.SkipWithError("no shared pages");
  for (auto _ : state) {
    for (const auto& page : corpus().shared_pages) {
      GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
      benchmark::DoNotOptimize(output->root);
      gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
  }
  set_bytes(state, corpus().shared_bytes);
}

// Nesting: `count` unclosed divs, parsed with the depth limit (as the program
// does) and without it, against `count` closed divs side by side.
void nested_limited(benchmark::State& state) {
  // range(0) is the number of divs, e.g. 10000 gives a 50000-byte page.
  const std::string page = repeated("<div>", static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Document::parse(page).depth_limit_reached());
}
void nested_unlimited(benchmark::State& state) {
  const std::string page = repeated("<div>", static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(sornel::html::Access::parse(page, sornel::html::Scripting::enabled, SIZE_MAX));
  }
}
void flat(benchmark::State& state) {
  // As many elements as the nested cases but each closed, 11 bytes per div: 10000 gives 110,000
  // bytes.
  const std::string page = repeated("<div></div>", static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Document::parse(page).document_element());
}
// 12 MiB of unclosed divs: about 2.5 million levels.
void nested_12mib_limited(benchmark::State& state) {
  // 12,582,912 / 5 rounds down to 2,516,582 divs, a page of 12,582,910 bytes.
  const std::string page = repeated("<div>", 12 * 1024 * 1024 / 5);
  for (auto _ : state) benchmark::DoNotOptimize(Document::parse(page).depth_limit_reached());
  set_bytes(state, page.size());
}

// Units only set how the console prints; the reporter converts every time to seconds.
BENCHMARK(chapter_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(chapter_library)->Unit(benchmark::kMicrosecond);
BENCHMARK(chapter_library_reused)->Unit(benchmark::kMicrosecond);
BENCHMARK(chapter_gumbo)->Unit(benchmark::kMicrosecond);
BENCHMARK(chapter_memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(long_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(long_library)->Unit(benchmark::kMillisecond);
BENCHMARK(long_library_reused)->Unit(benchmark::kMillisecond);
BENCHMARK(long_ours_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(long_library_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(long_gumbo)->Unit(benchmark::kMillisecond);
BENCHMARK(paragraph_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(paragraph_library)->Unit(benchmark::kMillisecond);
BENCHMARK(paragraph_library_reused)->Unit(benchmark::kMillisecond);
BENCHMARK(paragraph_ours_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(paragraph_library_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(shared_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(shared_gumbo)->Unit(benchmark::kMillisecond);
// Each Arg gives a run named with a suffix, e.g. flat/10000.
BENCHMARK(flat)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Fixed Iterations keep the slow cases short and add a suffix to the name, as in
// nested_limited/10000/iterations:2.
BENCHMARK(nested_limited)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
// Without the limit the cost grows with the square of the depth: 100,000 takes minutes.
BENCHMARK(nested_unlimited)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(nested_12mib_limited)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  // Consumes the --benchmark_ flags before anything else reads argv.
  benchmark::Initialize(&argc, argv);
  // Builds the corpus here, before any timing, and prints the sizes the ratios refer to.
  const Corpus& c = corpus();
  std::printf(
      "Pages: chapter %.0f KiB, long page %.1f MiB, one paragraph %.1f MiB, %zu shared pages %.0f KiB\n",
      c.chapter.size() / 1024.0, c.long_page_12mib.size() / 1048576.0, c.paragraph_12mib.size() / 1048576.0,
      c.shared_pages.size(), c.shared_bytes / 1024.0);
  // CPU time by default; it records each run's seconds while still printing the console table.
  sornel::bench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.seconds;
  // Names may carry an "/iterations:N" suffix.
  const auto find = [&](const std::string& prefix) {
    for (const auto& [name, seconds] : t) {
      // The prefix must end the name or be followed by "/", so "long_ours" does not match
      // "long_ours_cold". A missing or failed run yields 0.
      if (name == prefix || name.rfind(prefix + "/", 0) == 0) return seconds;
    }
    return 0.0;
  };
  const auto mbps = [&](const char* name, std::size_t bytes) {
    const double s = find(name);
    // Megabytes of 10^6 bytes per second: 200 KiB parsed in 1 ms gives 204800 / 0.001 / 1e6 =
    // 204.8.
    return s > 0 ? bytes / s / 1e6 : 0.0;
  };
  const auto ratio = [&](const std::string& reference, const std::string& ours) {
    const double r = find(reference);
    const double o = find(ours);
    // Reference time over ours, e.g. gumbo 3 ms against ours 1.5 ms gives x2.00; 0 when either run
    // is missing.
    return r > 0 && o > 0 ? r / o : 0.0;
  };
  std::printf("\nSummary, from CPU time (ratio = reference time / our time; higher is faster for us)\n");
  // The memcpy figure passes ours as the reference, so it reads how many times our time exceeds
  // the copy's.
  std::printf("  200 KB chapter page   %7.1f MB/s; x%5.2f gumbo; memcpy is x%.0f faster than us\n",
              mbps("chapter_ours", c.chapter.size()), ratio("chapter_gumbo", "chapter_ours"),
              ratio("chapter_ours", "chapter_memcpy"));
  std::printf("  12 MiB page           %7.1f MB/s; x%5.2f gumbo\n",
              mbps("long_ours", c.long_page_12mib.size()), ratio("long_gumbo", "long_ours"));
  std::printf("  against the parser library's bare parse (our time / its time; 1.00 is its floor):\n");
  std::printf("    %-22s %12s %12s %22s\n", "", "warm memory", "cold memory", "its tree reused, warm");
  for (const char* page : {"chapter", "long", "paragraph"}) {
    const std::string p(page);
    const char* label = p == "chapter" ? "200 KB chapter page"
                        : p == "long"  ? "12 MiB page of links"
                                       : "12 MiB one paragraph";
    // Here ours is the reference, so the figure is our time over the library's, and 1.00 means
    // equal to its bare parse.
    std::printf("    %-22s x%11.2f ", label, ratio(p + "_ours", p + "_library"));
    // Only the long and paragraph pages have cold runs; the chapter row prints a dash.
    if (find(p + "_ours_cold") > 0) {
      std::printf("x%11.2f ", ratio(p + "_ours_cold", p + "_library_cold"));
    } else {
      std::printf("%12s ", "-");
    }
    std::printf("x%21.2f\n", ratio(p + "_ours", p + "_library_reused"));
  }
  std::printf(
      "  cold memory costs the library x%.2f (12 MiB of links) and x%.2f (one paragraph) its warm time\n",
      ratio("long_library_cold", "long_library"), ratio("paragraph_library_cold", "paragraph_library"));
  // Printed only when the shared folder had pages.
  if (!c.shared_pages.empty()) {
    std::printf("  shared saved pages    %7.1f MB/s; x%5.2f gumbo\n", mbps("shared_ours", c.shared_bytes),
                ratio("shared_gumbo", "shared_ours"));
  }
  std::printf("  nesting (time of nested unclosed divs / time of as many flat divs):\n");
  for (const char* n : {"10000", "50000", "100000"}) {
    const std::string suffix = std::string("/") + n;
    std::printf("    %6s levels: with the depth limit x%7.1f", n,
                ratio("nested_limited" + suffix, "flat" + suffix));
    // nested_unlimited has no 100000 case, so that row shows only the limited figure.
    if (find("nested_unlimited" + suffix) > 0) {
      std::printf(", without it x%7.1f", ratio("nested_unlimited" + suffix, "flat" + suffix));
    }
    std::printf("\n");
  }
  // Compares against the 12 MiB page of links, a page of about the same size.
  std::printf("  12 MiB of unclosed divs, with the depth limit: x%.1f the time of the 12 MiB page\n",
              ratio("nested_12mib_limited", "long_ours"));
  // Releases the benchmark library's state after all runs and the summary.
  benchmark::Shutdown();
  return 0;
}
