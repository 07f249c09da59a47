// extract_page and extract_catalog on generated pages (a 200 KB chapter, a
// 5,000-chapter catalog, a 12 MiB page of one paragraph and two 12 MiB pages
// built to be expensive), with warm and cold memory (see memory_state.h), beside
// references measured in the same run: parsing alone, memcpy, the naive
// per-candidate computation the document index replaces, ICU regex for the
// chapter-title pattern, and a URL record per link address. The summary
// prints ratios.
#include <benchmark/benchmark.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collecting_reporter.h"
#include "html/document.h"
#include "memory_state.h"
#include "url/resolver.h"
#include "url/url.h"
#include "web/catalog.h"
#include "web/chapter_title.h"
#include "web/element_text.h"
#include "web/extract_page.h"
#include "web/links.h"
#include "web/smart/smart_page.h"
#include "web/words.h"

namespace {

// 12 × 1024 × 1024 = 12,582,912 bytes.
constexpr std::size_t k12MiB = 12 * 1024 * 1024;

// Advances the caller's generator state, so a page's text depends on its seed and on the order of
// calls. Each character is U+4E00 plus a value below 3000, written as three UTF-8 bytes, so 40
// characters make 120 bytes. U+4E00 itself becomes E4 B8 80.
std::string hanzi(std::uint32_t& state, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence well defined.
    state = state * 1103515245 + 12345;
    char32_t c = 0x4E00 + (state >> 16) % 3000;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// A navigation block of `links` list items, each linking a site-relative path.
std::string menu(int links) {
  std::string out = "<div class=nav><ul>";
  for (int i = 0; i < links; ++i)
    out += "<li><a href=\"/c/" + std::to_string(i) + "/\">分类" + std::to_string(i) + "</a></li>";
  return out + "</ul></div>\n";
}

// A usual chapter page: menus, a heading, about 200 KB of paragraphs, navigation.
std::string chapter_page() {
  std::uint32_t state = 7;
  std::string page =
      "<!doctype html><html><head><meta charset=gbk><title>第十二章 雨夜_书名_小说网</title></head><body>" +
      menu(40) + "<div class=bookname><h1>第十二章 雨夜</h1></div><div id=content>";
  while (page.size() < 200 * 1024) page += "&nbsp;&nbsp;&nbsp;&nbsp;" + hanzi(state, 40) + "<br />\n<br />\n";
  // By here the paragraphs have taken the page to at least 200 KiB. The footer and second menu add
  // more. The footer links are relative, so extraction must resolve them against the corpus base.
  page +=
      "</div><div class=bottem><a href=11.html>上一章</a><a href=./>章节目录</a><a "
      "href=13.html>下一章</a></div>" +
      menu(40) + "</body></html>";
  return page;
}

// 12 MiB built against the scoring: thousands of nested candidates, every
// level with a paragraph and a link, so that each of the 180 examined
// candidates holds nearly the whole page.
std::string nested_page() {
  // Each level opens a div whose class cycles through seven names; only the first seven levels
  // also get id=content. closing gains one "</div>" per level, so the page stays balanced.
  std::uint32_t state = 11;
  const char* classes[] = {"content",      "chapter-content", "read-content", "article-content",
                           "text-content", "novel-content",   "reader"};
  std::string page = "<html><body><article><main><div role=main>";
  std::string closing = "</div></main></article></body></html>";
  // Stops when the page plus its closing tags comes within 4096 bytes of 12 MiB, or after level
  // 20001 is appended, whichever comes first.
  for (int level = 0; page.size() + closing.size() < k12MiB - 4096; ++level) {
    page += "<div class=\"" + std::string(classes[level % 7]) + "\"" + (level < 7 ? " id=content" : "") +
            "><p>" + hanzi(state, 200) + "</p><a href=/x/" + std::to_string(level) + ">" + hanzi(state, 10) +
            "</a>\n";
    closing = "</div>" + closing;
    if (level > 20000) break;
  }
  while (page.size() + closing.size() < k12MiB) page += hanzi(state, 1);
  // The padding adds 3-byte characters, so the result is 12 MiB or up to 2 bytes over.
  return page + closing;
}

// Adds entries while i is at most `chapters` or the page is shorter than `at_least`.
// catalog_page(5000) yields exactly 5000 entries; catalog_page(0, n) stops once the list reaches n
// bytes. Each entry's text has the numbered-chapter form the ICU pattern below matches.
std::string catalog_page(int chapters, std::size_t at_least = 0) {
  std::uint32_t state = 13;
  std::string page = "<html><head><title>书名最新章节</title></head><body>" + menu(30) + "<h1>书名</h1><dl>";
  for (int i = 1; i <= chapters || page.size() < at_least; ++i) {
    page += "<dd><a href=\"/book/" + std::to_string(i) + ".html\">第" + std::to_string(i) + "章 " +
            hanzi(state, 6) + "</a></dd>\n";
  }
  return page + "</dl>" + menu(30) + "</body></html>";
}

// 12 MiB of text in one paragraph, under a heading.
std::string paragraph_page() {
  // Each step adds 30 characters and a comma character, 93 bytes in all, so the page ends less
  // than one step past 12 MiB.
  std::uint32_t state = 17;
  std::string page = "<html><head><title>全文</title></head><body><h1>全文</h1><div id=content><p>";
  const std::string tail = "</p></div></body></html>";
  while (page.size() + tail.size() < k12MiB) page += hanzi(state, 30) + "，";
  return page + tail;
}

// Members are built in declaration order when the static is first made. base dereferences the
// parse result, so that address must parse. big_catalog's list stops 64 KiB short of 12 MiB,
// before the closing menu and tags are appended.
struct Corpus {
  std::string chapter = chapter_page();
  std::string paragraph = paragraph_page();
  std::string nested = nested_page();
  std::string catalog = catalog_page(5000);
  std::string big_catalog = catalog_page(0, k12MiB - 64 * 1024);
  sornel::url::URL base = *sornel::url::parse("https://book.example.com/b/12/345.html");
};

// Built on first call. main calls this before the runs, so page generation is never timed and the
// sizes can be printed first.
const Corpus& corpus() {
  static const Corpus c;
  return c;
}

// Runs `work` once untimed first (warm), or hands free memory back before
// every timed run (cold).
template <typename Work>
void measure(benchmark::State& state, const std::string& page, bool cold, Work&& work) {
  // The untimed warm-up call lets the allocator obtain its memory before the first timed run.
  if (!cold) work();
  for (auto _ : state) {
    if (cold) sornel::bench::release_free_memory(state);
    work();
  }
  // Bytes processed is iterations times page size for every variant, so warm and cold figures
  // compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void run_extract(benchmark::State& state, const std::string& page, bool cold = false) {
  // The result goes to DoNotOptimize so the call is kept. It is destroyed within the loop, so
  // freeing it is timed too.
  measure(state, page, cold,
          [&] { benchmark::DoNotOptimize(sornel::web::extract_page(corpus().base, page)); });
}

void run_parse(benchmark::State& state, const std::string& page, bool cold = false) {
  measure(state, page, cold, [&] { benchmark::DoNotOptimize(sornel::html::Document::parse(page)); });
}

void run_smart_extract(benchmark::State& state, const std::string& page) {
  // Smart extraction is measured with warm memory only.
  measure(state, page, false,
          [&] { benchmark::DoNotOptimize(sornel::web::smart::extract_page_smart(corpus().base, page)); });
}

// The scoring done the obvious way: element_text per candidate and per link in it.
void run_naive(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    // Parsing is inside the timing. Each candidate selector then scores at most its first 12
    // matches, and element_text is recomputed for every match, nested ones included.
    auto document = sornel::html::Document::parse(page);
    // Starts at INT64_MIN so the first qualifying score always wins; it stays there when none
    // qualifies.
    std::int64_t best = INT64_MIN;
    for (const auto& candidate : sornel::web::kContentCandidates) {
      auto matches = document.select(candidate.selector);
      for (std::size_t i = 0; i < matches.size() && i < 12; ++i) {
        std::string text = sornel::web::element_text(matches[i]);
        // The threshold is in bytes of UTF-8, not characters.
        if (text.size() < 40) continue;
        std::int64_t links = 0;
        for (const auto& a : matches[i].select("a"))
          links += sornel::web::scalar_count(sornel::web::element_text(a));
        // For example, 300 scalars of text, 2 p elements and 20 scalars of link text give
        // base_score + 300 + 180 − 40 = base_score + 440.
        std::int64_t score = candidate.base_score +
                             static_cast<std::int64_t>(sornel::web::scalar_count(text)) +
                             90 * static_cast<std::int64_t>(matches[i].select("p").size()) - 2 * links;
        best = std::max(best, score);
      }
    }
    benchmark::DoNotOptimize(best);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void run_memcpy(benchmark::State& state, const std::string& page) {
  // The destination is allocated once, outside the loop, so only the copying is timed.
  std::string copy(page.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), page.data(), page.size());
    // Keeps the copy from being dropped as dead, since nothing reads it.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void run_catalog(benchmark::State& state, const std::string& page, bool cold = false) {
  measure(state, page, cold,
          [&] { benchmark::DoNotOptimize(sornel::web::extract_catalog(corpus().base, page)); });
}

// Computed once before timing, from the links collect_links finds with the corpus base.
std::vector<std::string> link_texts(const std::string& page) {
  auto document = sornel::html::Document::parse(page);
  std::vector<std::string> texts;
  for (const auto& link : sornel::web::collect_links(document, corpus().base)) texts.push_back(link.text);
  return texts;
}

// An anchor without href contributes an empty string, so there is one entry per link element.
std::vector<std::string> link_hrefs(const std::string& page) {
  auto document = sornel::html::Document::parse(page);
  std::vector<std::string> hrefs;
  for (const auto& anchor : sornel::web::link_elements(document))
    hrefs.emplace_back(anchor.attribute("href").value_or(""));
  return hrefs;
}

// Every link address of the page resolved against the page's address: through
// one prepared base, or each parsed into a URL record and serialized.
void run_resolve(benchmark::State& state, const std::string& page, bool prepared) {
  const auto hrefs = link_hrefs(page);
  for (auto _ : state) {
    std::size_t bytes = 0;
    if (prepared) {
      // The Resolver is built inside each iteration, so its setup is timed once per pass.
      sornel::url::Resolver resolver(corpus().base);
      // A failed resolution adds 0 bytes.
      for (const auto& href : hrefs) bytes += resolver.href(href).value_or("").size();
    } else {
      for (const auto& href : hrefs) {
        auto url = sornel::url::parse(href, &corpus().base);
        bytes += url ? url->href().size() : 0;
      }
    }
    // The byte total gives DoNotOptimize one value that depends on every result.
    benchmark::DoNotOptimize(bytes);
  }
  // Reported as a counter, so the cost per link can be worked out from the figure.
  state.counters["links"] = static_cast<double>(hrefs.size());
}

void run_title_pattern(benchmark::State& state, const std::string& page) {
  const auto texts = link_texts(page);
  for (auto _ : state) {
    std::size_t matches = 0;
    // Each bool adds 0 or 1.
    for (const auto& text : texts) matches += sornel::web::is_chapter_title(text);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["links"] = static_cast<double>(texts.size());
}

// The same pattern with ICU regex, its classes spelled out (ICU's \s lacks U+000B and U+0085).
void run_title_icu_regex(benchmark::State& state, const std::string& page) {
  const auto texts = link_texts(page);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8(
      "^(第[\\p{White_Space}]*[0-9一二三四五六七八九十百千万零〇两]+[\\p{White_Space}]*[章节回卷部篇节][^\\n]"
      "*"
      "|chapter[\\p{White_Space}]+\\p{Nd}+[^\\n]*)$");
  // Compiled once before timing, so only the UTF-16 conversion and the matching are timed.
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(pattern, UREGEX_CASE_INSENSITIVE, status));
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
  if (U_FAILURE(status)) {
    state.SkipWithError("ICU regex unavailable");
    return;
  }
  for (auto _ : state) {
    std::size_t matches = 0;
    for (const auto& text : texts) {
      icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
      // reset points the one matcher at each new text instead of creating a new matcher.
      matcher->reset(input);
      // matches() succeeds only when the whole text matches, not just a prefix.
      matches += matcher->matches(status);
    }
    benchmark::DoNotOptimize(matches);
  }
}

// Each wrapper picks a page. The _cold variants pass true, releasing free memory before each timed
// run.
void extract_page_200k(benchmark::State& s) { run_extract(s, corpus().chapter); }
void parse_200k(benchmark::State& s) { run_parse(s, corpus().chapter); }
void smart_extract_page_200k(benchmark::State& s) { run_smart_extract(s, corpus().chapter); }
void smart_extract_page_12m_nested(benchmark::State& s) { run_smart_extract(s, corpus().nested); }
void smart_extract_page_12m_paragraph(benchmark::State& s) { run_smart_extract(s, corpus().paragraph); }
void naive_extract_200k(benchmark::State& s) { run_naive(s, corpus().chapter); }
void extract_page_12m_nested(benchmark::State& s) { run_extract(s, corpus().nested); }
void parse_12m_nested(benchmark::State& s) { run_parse(s, corpus().nested); }
void extract_page_12m_nested_cold(benchmark::State& s) { run_extract(s, corpus().nested, true); }
void parse_12m_nested_cold(benchmark::State& s) { run_parse(s, corpus().nested, true); }
void extract_page_12m_paragraph(benchmark::State& s) { run_extract(s, corpus().paragraph); }
void parse_12m_paragraph(benchmark::State& s) { run_parse(s, corpus().paragraph); }
void extract_page_12m_paragraph_cold(benchmark::State& s) { run_extract(s, corpus().paragraph, true); }
void parse_12m_paragraph_cold(benchmark::State& s) { run_parse(s, corpus().paragraph, true); }
void naive_extract_12m_nested(benchmark::State& s) { run_naive(s, corpus().nested); }
void memcpy_12m(benchmark::State& s) { run_memcpy(s, corpus().nested); }
void extract_catalog_5000(benchmark::State& s) { run_catalog(s, corpus().catalog); }
void parse_catalog_5000(benchmark::State& s) { run_parse(s, corpus().catalog); }
void extract_catalog_12m(benchmark::State& s) { run_catalog(s, corpus().big_catalog); }
void parse_catalog_12m(benchmark::State& s) { run_parse(s, corpus().big_catalog); }
void extract_catalog_12m_cold(benchmark::State& s) { run_catalog(s, corpus().big_catalog, true); }
void parse_catalog_12m_cold(benchmark::State& s) { run_parse(s, corpus().big_catalog, true); }
void title_pattern_12m(benchmark::State& s) { run_title_pattern(s, corpus().big_catalog); }
void title_icu_regex_12m(benchmark::State& s) { run_title_icu_regex(s, corpus().big_catalog); }
void resolve_links_12m(benchmark::State& s) { run_resolve(s, corpus().big_catalog, true); }
void parse_links_12m(benchmark::State& s) { run_resolve(s, corpus().big_catalog, false); }

// Milliseconds are used for display, and registration order is run order.
BENCHMARK(extract_page_200k)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_200k)->Unit(benchmark::kMillisecond);
BENCHMARK(smart_extract_page_200k)->Unit(benchmark::kMillisecond);
BENCHMARK(smart_extract_page_12m_nested)->Unit(benchmark::kMillisecond);
BENCHMARK(smart_extract_page_12m_paragraph)->Unit(benchmark::kMillisecond);
BENCHMARK(naive_extract_200k)->Unit(benchmark::kMillisecond);
BENCHMARK(extract_page_12m_nested)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_12m_nested)->Unit(benchmark::kMillisecond);
// Runs once because the naive scoring of the nested page is slow. The library then reports it as
// "naive_extract_12m_nested/iterations:1", the key main looks up.
BENCHMARK(naive_extract_12m_nested)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(extract_page_12m_nested_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_12m_nested_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_12m)->Unit(benchmark::kMillisecond);
BENCHMARK(extract_page_12m_paragraph)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_12m_paragraph)->Unit(benchmark::kMillisecond);
BENCHMARK(extract_page_12m_paragraph_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_12m_paragraph_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(extract_catalog_5000)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_catalog_5000)->Unit(benchmark::kMillisecond);
BENCHMARK(extract_catalog_12m)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_catalog_12m)->Unit(benchmark::kMillisecond);
BENCHMARK(extract_catalog_12m_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_catalog_12m_cold)->Unit(benchmark::kMillisecond);
BENCHMARK(title_pattern_12m)->Unit(benchmark::kMillisecond);
BENCHMARK(title_icu_regex_12m)->Unit(benchmark::kMillisecond);
BENCHMARK(resolve_links_12m)->Unit(benchmark::kMillisecond);
BENCHMARK(parse_links_12m)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Building the corpus here keeps page generation out of the first benchmark, and lets the sizes
  // be printed before any run.
  const Corpus& c = corpus();
  // 1048576 is the number of bytes in a MiB.
  std::printf(
      "Pages: chapter %.0f KB, nested %.1f MiB, one paragraph %.1f MiB, catalog of 5000 chapters %.0f KB, "
      "catalog %.1f MiB\n",
      c.chapter.size() / 1024.0, c.nested.size() / 1048576.0, c.paragraph.size() / 1048576.0,
      c.catalog.size() / 1024.0, c.big_catalog.size() / 1048576.0);
  // No benchmark here uses UseRealTime, so results are keyed by plain run names, except the one
  // with Iterations(1).
  sornel::bench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.seconds;
  // A missing run, such as one filtered out, makes a ratio or ms 0.0 instead of making at() throw.
  const auto ratio = [&](const char* a, const char* b) {
    return t.count(a) && t.count(b) ? t.at(a) / t.at(b) : 0.0;
  };
  const auto ms = [&](const char* name) { return t.count(name) ? t.at(name) * 1e3 : 0.0; };
  std::printf("\nSummary, from CPU time (x = that time / our time)\n");
  std::printf(
      "  extract_page 200 KB chapter   %8.2f ms; parsing alone is x%.2f of it, the naive scoring x%.2f\n",
      ms("extract_page_200k"), ratio("parse_200k", "extract_page_200k"),
      ratio("naive_extract_200k", "extract_page_200k"));
  std::printf(
      "  extract_page 12 MiB nested    %8.2f ms; parsing alone x%.2f, memcpy x%.4f, the naive scoring "
      "x%.1f\n",
      ms("extract_page_12m_nested"), ratio("parse_12m_nested", "extract_page_12m_nested"),
      ratio("memcpy_12m", "extract_page_12m_nested"),
      ratio("naive_extract_12m_nested/iterations:1", "extract_page_12m_nested"));
  std::printf("  smart extraction (智能提取正文): x%.2f of extract_page on the 200 KB chapter, x%.2f on the 12 MiB "
              "nested page, x%.2f on the 12 MiB paragraph (target at most x1.5)\n",
              ratio("smart_extract_page_200k", "extract_page_200k"),
              ratio("smart_extract_page_12m_nested", "extract_page_12m_nested"),
              ratio("smart_extract_page_12m_paragraph", "extract_page_12m_paragraph"));
  std::printf("  extract_catalog 5000 chapters %8.2f ms; parsing alone x%.2f\n", ms("extract_catalog_5000"),
              ratio("parse_catalog_5000", "extract_catalog_5000"));
  std::printf(
      "  extract_catalog 12 MiB        %8.2f ms; parsing alone x%.2f; title pattern over all its links x%.3f "
      "(ICU regex would be x%.3f)\n",
      ms("extract_catalog_12m"), ratio("parse_catalog_12m", "extract_catalog_12m"),
      ratio("title_pattern_12m", "extract_catalog_12m"), ratio("title_icu_regex_12m", "extract_catalog_12m"));
  std::printf(
      "  the 12 MiB catalog's link addresses: resolved through one prepared base x%.3f of extract_catalog; "
      "parsing each into a record and serializing it would be x%.3f (x%.2f the prepared base)\n",
      ratio("resolve_links_12m", "extract_catalog_12m"), ratio("parse_links_12m", "extract_catalog_12m"),
      ratio("parse_links_12m", "resolve_links_12m"));
  std::printf("  extraction time / our parse time of the same page (warm memory; cold memory):\n");
  // Unlike the summary lines, this divides extraction time by parse time: 30 ms against 20 ms
  // prints x 1.50. The cold column appears only when an "_cold" extraction run exists, which is
  // not the case for the 200 KB chapter or the 5000-chapter catalog.
  const auto row = [&](const char* label, const std::string& extract, const std::string& parse) {
    std::printf("    %-30s x%5.2f", label, ratio(extract.c_str(), parse.c_str()));
    if (t.count(extract + "_cold")) {
      std::printf("  x%5.2f", ratio((extract + "_cold").c_str(), (parse + "_cold").c_str()));
    }
    std::printf("\n");
  };
  row("extract_page 200 KB chapter", "extract_page_200k", "parse_200k");
  row("extract_page 12 MiB nested", "extract_page_12m_nested", "parse_12m_nested");
  row("extract_page 12 MiB paragraph", "extract_page_12m_paragraph", "parse_12m_paragraph");
  row("extract_catalog 5000 chapters", "extract_catalog_5000", "parse_catalog_5000");
  row("extract_catalog 12 MiB", "extract_catalog_12m", "parse_catalog_12m");
  benchmark::Shutdown();
  return 0;
}
