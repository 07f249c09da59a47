// URL parsing speed: our parser and curl's curl_url on the same inputs, each
// producing the serialized URL. bench/url-bench.sh adds node's URL, measured
// on the inputs this program writes with --dump-inputs=FILE, and prints ratios.
//
// Two sets: the inputs of the URL Standard's urltestdata.json (each against
// its base), and 10,000 links of the kind chapter pages carry, resolved
// against a chapter page's address.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

// One conformance input: the text to parse and, when present, the base it is resolved against. A
// case without a base is parsed on its own.
struct Case {
  std::string input;
  std::optional<std::string> base;
  bool failure = false;  // the standard's answer is failure
};

// Base address for the link benchmarks. It is also the "base" value that --dump-inputs writes, so
// the outside comparison resolves the same links against the same page.
const char kChapterPage[] = "https://www.example-novel.com/book/12345/678901.html";

// The environment value wins only when it is set and non-empty; otherwise the path compiled in
// through the SORNEL_SHARED_DIR macro is used.
std::filesystem::path shared_dir() {
  if (const char* env = std::getenv("SORNEL_SHARED_DIR"); env != nullptr && *env != '\0') return env;
  return SORNEL_SHARED_DIR;
}

// Loaded once, on first call, into a function-local static. A missing file yields an empty list,
// which each benchmark turns into a skip. A file that is not valid JSON makes
// nlohmann::json::parse throw. Entries that are not objects are dropped.
const std::vector<Case>& urltestdata_cases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    std::ifstream in(shared_dir() / "conformance" / "wpt-url" / "urltestdata.json");
    if (!in) return out;
    const nlohmann::json tests = nlohmann::json::parse(in);
    for (const auto& test : tests) {
      if (!test.is_object()) continue;
      Case c{test["input"].get<std::string>(), std::nullopt, test.value("failure", false)};
      // A null base leaves the case without one, so its input is parsed on its own.
      if (!test["base"].is_null()) c.base = test["base"].get<std::string>();
      out.push_back(std::move(c));
    }
    return out;
  }();
  return cases;
}

// The same without the inputs that fail: a failure costs the page engine an
// exception, which would otherwise dominate its figure.
const std::vector<Case>& urltestdata_valid_cases() {
  // Filtered once from the full list, so an empty full list gives an empty list here too.
  static const std::vector<Case> cases = [] {
    std::vector<Case> out;
    for (const Case& c : urltestdata_cases()) {
      if (!c.failure) out.push_back(c);
    }
    return out;
  }();
  return cases;
}

// Links as chapter pages write them: mostly site-relative and relative paths,
// some absolute, query and fragment links, a few javascript: ones.
const std::vector<std::string>& chapter_links() {
  // Built once with a fixed seed, so every run, every benchmark and the dumped file see the same
  // 10,000 links.
  static const std::vector<std::string> links = [] {
    std::mt19937 random(20261215);
    // Bounds are inclusive. Each call builds a fresh distribution but draws from the one shared
    // engine, so the order of draws (book, chapter, branch, then branch 8's extra draw) fixes
    // every later link.
    auto number = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<std::string> out;
    for (int i = 0; i < 10000; ++i) {
      // Drawn on every pass, even by branches that ignore them, so every link spends the same
      // draws before its branch is chosen.
      const int book = number(1, 99999);
      const int chapter = number(100000, 999999);
      // Ten equally likely branches give about 30% site-relative paths and 20% bare file names.
      // The rest are 10% each of absolute, parent-directory, query, fragment-or-javascript and
      // scheme-relative links. For example, chapter 123456 on branch 3 yields "123456.html", which
      // replaces the last path segment of kChapterPage.
      switch (number(0, 9)) {
        case 0:
        case 1:
        case 2:
          out.push_back("/book/" + std::to_string(book) + "/" + std::to_string(chapter) + ".html");
          break;
        case 3:
        case 4:
          out.push_back(std::to_string(chapter) + ".html");
          break;
        case 5:
          out.push_back("https://www.example-novel.com/book/" + std::to_string(book) + "/" +
                        std::to_string(chapter) + "_2.html");
          break;
        case 6:
          out.push_back("../" + std::to_string(book) + "/");
          break;
        case 7:
          out.push_back("/modules/article/reader.php?aid=" + std::to_string(book) +
                        "&cid=" + std::to_string(chapter));
          break;
        case 8:
          out.push_back(number(0, 1) == 0 ? "#comments" : "javascript:void(0)");
          break;
        default:
          // Reached only by branch 9: a scheme-relative link that takes the base's scheme but
          // names another host.
          out.push_back("//m.example-novel.com/" + std::to_string(book) + "/");
          break;
      }
    }
    return out;
  }();
  return links;
}

// Items processed is iterations times inputs. The counter holds count·1e-9 per iteration, is
// turned into a rate and then inverted, so it reads as nanoseconds per input. For example, 1,000
// inputs over 10 iterations in 0.02 s gives 0.02 / (1,000 · 10 · 1e-9) = 2,000 ns.
void per_parse(benchmark::State& state, std::size_t count) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
  state.counters["ns_per_parse"] =
      benchmark::Counter(static_cast<double>(count) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The base is parsed inside the timed loop for every case, so its cost is part of each figure.
// Skipped and failing inputs still count in the divisor passed to per_parse.
void sornel_cases(benchmark::State& state, const std::vector<Case>& cases) {
  if (cases.empty()) {
    state.SkipWithError("urltestdata.json not found (set SORNEL_SHARED_DIR)");
    return;
  }
  for (auto _ : state) {
    for (const Case& c : cases) {
      std::optional<sornel::url::URL> base;
      if (c.base) base = sornel::url::parse(*c.base);
      // A base that fails to parse skips the case, instead of parsing the input as though it had
      // no base.
      if (c.base && !base) continue;
      std::optional<sornel::url::URL> url = sornel::url::parse(c.input, base ? &*base : nullptr);
      // Serializing happens inside the timing, as in curl_cases, which also asks for the full URL.
      // A failed input costs only its parse.
      if (url) benchmark::DoNotOptimize(url->href());
    }
  }
  per_parse(state, cases.size());
}

void BM_Sornel_UrlTestData(benchmark::State& state) { sornel_cases(state, urltestdata_cases()); }
void BM_Sornel_UrlTestDataValid(benchmark::State& state) { sornel_cases(state, urltestdata_valid_cases()); }

// Lets unique_ptr release a CURLU handle through curl_url_cleanup, so each case's handle is freed
// at the end of its loop pass, inside the timing.
struct CurlUrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// curl_url_get hands back a newly allocated string that must be released with curl_free. On any
// error there is nothing to free.
void curl_serialize(CURLU* handle) {
  char* text = nullptr;
  if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    benchmark::DoNotOptimize(text);
    curl_free(text);
  }
}

// Each case gets a fresh handle. The base is set first and the input second on the same handle,
// which libcurl resolves relative to the URL it already holds.
void curl_cases(benchmark::State& state, const std::vector<Case>& cases) {
  if (cases.empty()) {
    state.SkipWithError("urltestdata.json not found (set SORNEL_SHARED_DIR)");
    return;
  }
  // Accepts schemes curl does not itself handle, and percent-encodes characters that need it.
  constexpr unsigned kFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE;
  for (auto _ : state) {
    for (const Case& c : cases) {
      CurlUrl handle(curl_url());
      // As in sornel_cases, a base that curl rejects skips the case.
      if (c.base && curl_url_set(handle.get(), CURLUPART_URL, c.base->c_str(), kFlags) != CURLUE_OK) continue;
      if (curl_url_set(handle.get(), CURLUPART_URL, c.input.c_str(), kFlags) == CURLUE_OK) {
        curl_serialize(handle.get());
      }
    }
  }
  per_parse(state, cases.size());
}

void BM_Curl_UrlTestData(benchmark::State& state) { curl_cases(state, urltestdata_cases()); }
void BM_Curl_UrlTestDataValid(benchmark::State& state) { curl_cases(state, urltestdata_valid_cases()); }

// The extractor's case: the page's address parsed once, every link against it.
void BM_Sornel_Links(benchmark::State& state) {
  const auto& links = chapter_links();
  // Parsed once, outside the timing. The loop dereferences it, so kChapterPage must parse.
  const std::optional<sornel::url::URL> base = sornel::url::parse(kChapterPage);
  for (auto _ : state) {
    for (const std::string& link : links) {
      std::optional<sornel::url::URL> url = sornel::url::parse(link, &*base);
      if (url) benchmark::DoNotOptimize(url->href());
    }
  }
  per_parse(state, links.size());
}

// As node must do it (new URL(link, base) parses the base text each time).
void BM_Sornel_LinksBaseReparsed(benchmark::State& state) {
  const auto& links = chapter_links();
  for (auto _ : state) {
    for (const std::string& link : links) {
      // Reparsing the base for every link puts that cost inside each figure, for comparison with
      // BM_Sornel_Links.
      const std::optional<sornel::url::URL> base = sornel::url::parse(kChapterPage);
      std::optional<sornel::url::URL> url = sornel::url::parse(link, &*base);
      if (url) benchmark::DoNotOptimize(url->href());
    }
  }
  per_parse(state, links.size());
}

void BM_Curl_Links(benchmark::State& state) {
  const auto& links = chapter_links();
  // The base handle is set once, without flags, outside the timing.
  CurlUrl base(curl_url());
  curl_url_set(base.get(), CURLUPART_URL, kChapterPage, 0);
  for (auto _ : state) {
    for (const std::string& link : links) {
      // Each link starts from a duplicate of the already parsed base, so only the copy and the
      // relative resolve are timed. The duplicate is freed at the end of the pass.
      CurlUrl handle(curl_url_dup(base.get()));
      if (curl_url_set(handle.get(), CURLUPART_URL, link.c_str(),
                       CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) == CURLUE_OK) {
        curl_serialize(handle.get());
      }
    }
  }
  per_parse(state, links.size());
}

// Registration order is the order of the runs and of the report.
BENCHMARK(BM_Sornel_UrlTestData);
BENCHMARK(BM_Curl_UrlTestData);
BENCHMARK(BM_Sornel_UrlTestDataValid);
BENCHMARK(BM_Curl_UrlTestDataValid);
BENCHMARK(BM_Sornel_Links);
BENCHMARK(BM_Sornel_LinksBaseReparsed);
BENCHMARK(BM_Curl_Links);

// Writes one JSON object holding three things: each case list as [input, base or null] pairs
// without the failure flag, the chapter page's address, and the link list. Returns false when the
// file cannot be opened or written.
bool dump_inputs(const char* path) {
  auto to_json = [](const std::vector<Case>& list) {
    nlohmann::json cases = nlohmann::json::array();
    for (const Case& c : list)
      cases.push_back({c.input, c.base ? nlohmann::json(*c.base) : nlohmann::json()});
    return cases;
  };
  const nlohmann::json out = {{"urltestdata", to_json(urltestdata_cases())},
                              {"valid", to_json(urltestdata_valid_cases())},
                              {"base", kChapterPage},
                              {"links", chapter_links()}};
  std::ofstream file(path);
  // Compact output without ASCII escaping. Invalid UTF-8 in an input is replaced with U+FFFD
  // instead of making dump throw.
  file << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return static_cast<bool>(file);
}

}  // namespace

// The dump flag is checked before benchmark::Initialize, so the benchmark library never sees it;
// 14 is the length of "--dump-inputs=". With the flag given, no benchmark runs.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--dump-inputs=", 14) == 0) return dump_inputs(argv[i] + 14) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  // Any argument the benchmark library did not consume ends the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
