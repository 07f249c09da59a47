// decode_text and its decoders on a 20 MiB Chinese novel, beside glibc iconv,
// ICU and memcpy measured in the same run; the summary prints ratios. Also
// the peak memory of read_text_file, in a fresh child process per file.
//   text_decode_bench [--benchmark_...]      all of it
//   text_decode_bench --peak-memory FILE     one measurement (used by the above)
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "collecting_reporter.h"
#include "text/decode.h"
#include "text/gb18030.h"
#include "text/text_file.h"
#include "text/unicode.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace {

// 20 MiB, or 20,971,520 bytes; each encoding of the corpus is cut to at most this size.
constexpr std::size_t kSize = 20 * 1024 * 1024;

// Holds one text in three encodings, built by corpus(). The GBK and UTF-8 strings end on whole
// characters, and UTF-16LE ends on a whole unit.
struct Corpus {
  std::string utf8;     // kSize bytes of UTF-8
  std::string gbk;      // kSize bytes of GBK
  std::string utf16le;  // kSize bytes of UTF-16LE
};

// Novel-like text: common hanzi (GB2312 level 1, in the order a fixed
// generator picks), full-width punctuation, paragraphs of CR LF and U+3000.
std::u16string novel_text(std::size_t units) {
  // The candidate hanzi are lead bytes 0xB0–0xD7 with trail bytes 0xA1–0xFE, 40 × 94 = 3760 codes.
  // Each is mapped through the two-byte GB18030 index, which has 190 trails per lead. For lead
  // 0xB0 and trail 0xA1 the index is (0xB0 − 0x81) × 190 + (0xA1 − 0x41) = 47 × 190 + 96 = 9026.
  std::vector<char16_t> hanzi;
  for (unsigned lead = 0xB0; lead <= 0xD7; ++lead) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      const auto c = sornel::text::index_gb18030_code_point((lead - 0x81) * 190 + (trail - 0x41));
      // The few unassigned codes at the end of level 1 are private use, which iconv's GBK lacks.
      if (c && (*c < 0xE000 || *c > 0xF8FF)) hanzi.push_back(static_cast<char16_t>(*c));
    }
  }
  std::u16string text;
  // A fixed seed makes every run build the same text. Each paragraph opens with two U+3000 and has
  // 2 to 6 sentences of 6 to 25 hanzi. Bit 0x100 of the state ends each sentence with a full-width
  // comma or full stop, and CR LF closes the paragraph. The loop stops at the first paragraph end
  // at or past `units`, so the result can run slightly over.
  std::uint32_t state = 1;
  while (text.size() < units) {
    text += u"\u3000\u3000";
    const int sentences = 2 + static_cast<int>(state % 5);
    for (int s = 0; s < sentences; ++s) {
      state = state * 1103515245 + 12345;
      const int length = 6 + static_cast<int>((state >> 16) % 20);
      for (int k = 0; k < length; ++k) {
        state = state * 1103515245 + 12345;
        text += hanzi[(state >> 16) % hanzi.size()];
      }
      text += (state & 0x100) ? u'，' : u'。';
    }
    text += u"\r\n";
  }
  return text;
}

// Encodes the text with ICU. Four bytes per UTF-16 unit plus 16 is room for any encoding used
// here, and the string is then shrunk to the length written. Any ICU failure ends the process.
std::string to_encoding(const char* name, const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  std::string out(text.size() * 4 + 16, '\0');
  const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                         static_cast<int32_t>(text.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU cannot encode to %s: %s\n", name, u_errorName(status));
    std::exit(1);
  }
  out.resize(length);
  return out;
}

// Cuts at the last whole sequence at or before `size`.
std::string cut_utf8(const std::string& text, std::size_t size) {
  // Backs up over continuation bytes (10xxxxxx). If `size` points at the second byte of a
  // three-byte sequence starting at k, it backs up to k and the substring ends before that
  // character.
  if (size >= text.size()) return text;
  while ((static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}
std::string cut_gbk(const std::string& text, std::size_t size) {
  // GBK trail bytes overlap the ASCII range, so a boundary cannot be found by looking back. The
  // walk starts from the beginning, counting bytes below 0x80 as one and any other byte as the
  // lead of two. For one single-byte and two double-byte characters with size 4, it steps 0→1→3,
  // sees 5 > 4, and returns the first 3 bytes.
  if (size >= text.size()) return text;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = at + (static_cast<unsigned char>(text[at]) < 0x80 ? 1 : 2);
    if (next > size) return text.substr(0, at);
    at = next;
  }
}

const Corpus& corpus() {
  // The corpus is built once, on the first call. Each benchmark calls corpus() before its loop, so
  // building is never timed. The kSize/2 + kSize/16 units leave a margin above the kSize/2 that
  // two-byte characters alone would fill.
  static const Corpus data = [] {
    const std::u16string text = novel_text(kSize / 2 + kSize / 16);
    Corpus c;
    c.gbk = cut_gbk(to_encoding("GBK", text), kSize);
    c.utf8 = cut_utf8(to_encoding("UTF-8", text), kSize);
    // The cut falls at an even size. Every unit the generator emits is a single char16_t, so no
    // character is split.
    c.utf16le = to_encoding("UTF-16LE", text).substr(0, kSize);
    return c;
  }();
  return data;
}

// Lets the framework report throughput: the total bytes are the iteration count times the input
// size.
void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// --- UTF-8 validation --------------------------------------------------------

void validate_utf8(benchmark::State& state) {
  const auto& text = corpus().utf8;
  for (auto _ : state) benchmark::DoNotOptimize(sornel::text::is_valid_utf8(text));
  set_bytes(state, text.size());
}
void validate_utf8_scalar(benchmark::State& state) {
  const auto& text = corpus().utf8;
  for (auto _ : state) benchmark::DoNotOptimize(sornel::text::detail::is_valid_utf8_scalar(text));
  set_bytes(state, text.size());
}
void decode_text_utf8(benchmark::State& state) {
  const auto& text = corpus().utf8;
  for (auto _ : state) benchmark::DoNotOptimize(sornel::text::decode_text(text));
  set_bytes(state, text.size());
}
void icu_u_strFromUTF8(benchmark::State& state) {
  const auto& text = corpus().utf8;
  // The output holds one UTF-16 unit per input byte, which is never too small for UTF-8 input. It
  // is allocated outside the loop so only the conversion is timed.
  std::u16string out(text.size(), u'\0');
  for (auto _ : state) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    benchmark::DoNotOptimize(length);
    if (U_FAILURE(status)) state.SkipWithError("u_strFromUTF8 failed");
  }
  set_bytes(state, text.size());
}
void memcpy_floor(benchmark::State& state) {
  const auto& text = corpus().utf8;
  std::string out(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    // DoNotOptimize and ClobberMemory stop the compiler from dropping a copy whose result nothing
    // reads.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_bytes(state, text.size());
}

// --- GBK / GB18030 -----------------------------------------------------------

void decode_text_gbk(benchmark::State& state) {
  const auto& bytes = corpus().gbk;
  for (auto _ : state) benchmark::DoNotOptimize(sornel::text::decode_text(bytes));
  set_bytes(state, bytes.size());
}

// Shared by the iconv benchmarks. The output is twice the input plus 16, because two-byte GBK
// characters and UTF-16 units become at most three UTF-8 bytes.
void run_iconv(benchmark::State& state, const char* from, const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  std::string out(bytes.size() * 2 + 16, '\0');
  for (auto _ : state) {
    // Resets the converter's shift state so each iteration converts from a clean start.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* to = out.data();
    std::size_t out_left = out.size();
    if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1))
      state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(to);
  }
  iconv_close(cd);
  set_bytes(state, bytes.size());
}
void iconv_gb18030(benchmark::State& state) { run_iconv(state, "GB18030", corpus().gbk); }
void iconv_gbk(benchmark::State& state) { run_iconv(state, "GBK", corpus().gbk); }

// The ICU counterpart of run_iconv. The two true flags reset the converters and flush at the end
// of each call, so every iteration is a whole conversion.
void run_icu(benchmark::State& state, const char* from, const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* source = ucnv_open(from, &status);
  UConverter* target = ucnv_open("UTF-8", &status);
  std::string out(bytes.size() * 2 + 16, '\0');
  for (auto _ : state) {
    const char* in = bytes.data();
    char* to = out.data();
    ucnv_convertEx(target, source, &to, out.data() + out.size(), &in, bytes.data() + bytes.size(), nullptr,
                   nullptr, nullptr, nullptr, true, true, &status);
    benchmark::DoNotOptimize(to);
  }
  // status is checked once, after all iterations.
  if (U_FAILURE(status)) state.SkipWithError("ICU conversion failed");
  ucnv_close(source);
  ucnv_close(target);
  set_bytes(state, bytes.size());
}
void icu_ucnv_gb18030(benchmark::State& state) { run_icu(state, "gb18030", corpus().gbk); }

// --- UTF-16LE ----------------------------------------------------------------

void decode_utf16le(benchmark::State& state) {
  const auto& bytes = corpus().utf16le;
  for (auto _ : state) benchmark::DoNotOptimize(sornel::text::decode_utf16le(bytes));
  set_bytes(state, bytes.size());
}
void iconv_utf16le(benchmark::State& state) { run_iconv(state, "UTF-16LE", corpus().utf16le); }
void icu_ucnv_utf16le(benchmark::State& state) { run_icu(state, "UTF-16LE", corpus().utf16le); }

// Registered with no arguments, so each result is named after its function; these are the exact
// keys main looks up. Times here are CPU time.
BENCHMARK(validate_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(validate_utf8_scalar)->Unit(benchmark::kMillisecond);
BENCHMARK(icu_u_strFromUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_text_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpy_floor)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_text_gbk)->Unit(benchmark::kMillisecond);
BENCHMARK(iconv_gb18030)->Unit(benchmark::kMillisecond);
BENCHMARK(iconv_gbk)->Unit(benchmark::kMillisecond);
BENCHMARK(icu_ucnv_gb18030)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_utf16le)->Unit(benchmark::kMillisecond);
BENCHMARK(iconv_utf16le)->Unit(benchmark::kMillisecond);
BENCHMARK(icu_ucnv_utf16le)->Unit(benchmark::kMillisecond);


// --- peak memory ---------------------------------------------------------------

long vm_hwm_kib() {
  // VmHWM in /proc/self/status is the process's peak resident size in kB. Returns -1 when the line
  // is not found.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int measure_peak(const char* path) {
  // The high-water mark only rises, so the before and after readings bracket what read_text_file
  // adds above the peak so far. A fresh process keeps that earlier peak small.
  const long before = vm_hwm_kib();
  const auto file = sornel::text::read_text_file(path);
  const long after = vm_hwm_kib();
  if (!file) {
    std::fprintf(stderr, "%s\n", file.error().c_str());
    return 1;
  }
  // Prints "KiB bytes" on one line for report_peak_memory to parse.
  std::printf("%ld %zu\n", after - before, file->text.size());
  return 0;
}

// Each encoding is written to a temporary file named by process id. This same program then reads
// it in a child started with --peak-memory.
void report_peak_memory(const char* self) {
  std::printf("\nPeak memory of read_text_file (growth of VmHWM in a fresh process)\n");
  const char* dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const struct {
    const char* label;
    const std::string* bytes;
  } files[] = {{"UTF-8", &corpus().utf8}, {"GBK", &corpus().gbk}, {"UTF-16LE", &corpus().utf16le}};
  for (const auto& f : files) {
    const std::string path = std::string(dir) + "/sornel-bench-" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path, std::ios::binary) << *f.bytes;
    // Built by appends: GCC 12 at -O3 warns falsely (-Wrestrict) on "..." + std::string.
    std::string command = "'";
    command.append(self).append("' --peak-memory '").append(path).append("'");
    FILE* child = ::popen(command.c_str(), "r");
    long peak_kib = -1;
    std::size_t text_size = 0;
    // A child that does not print two numbers leaves the peak at -1, which prints as OVER.
    if (child && std::fscanf(child, "%ld %zu", &peak_kib, &text_size) != 2) peak_kib = -1;
    if (child) ::pclose(child);
    std::remove(path.c_str());
    // The budget is file + decoded text + 1 MiB, in KiB. A 20 MiB file that decodes to 30 MiB of
    // text gets 51 MiB.
    const double budget_kib = (f.bytes->size() + text_size) / 1024.0 + 1024.0;
    std::printf(
        "  %-9s file %6.2f MiB, text %6.2f MiB, peak %6.2f MiB; budget (file + text + 1 MiB) %6.2f MiB: %s\n",
        f.label, f.bytes->size() / 1048576.0, text_size / 1048576.0, peak_kib / 1024.0, budget_kib / 1024.0,
        peak_kib >= 0 && peak_kib <= budget_kib ? "within" : "OVER");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before benchmark::Initialize, so the child does only the one measurement and runs no
  // benchmarks.
  if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) return measure_peak(argv[2]);
  benchmark::Initialize(&argc, argv);
  std::printf("Corpus: %.1f MiB each of UTF-8, GBK and UTF-16LE Chinese text; AVX2 validator %s\n",
              kSize / 1048576.0, sornel::text::detail::cpu_has_avx2() ? "in use" : "unavailable (scalar)");
  // This reporter uses the default clock, so the summary is based on CPU time.
  sornel::bench::CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.seconds;
  // Throughput in GB/s from a result's seconds. It is 0 when the benchmark did not run, for
  // example when filtered out.
  const auto gbps = [&](const char* name, std::size_t bytes) {
    return t.count(name) ? bytes / t.at(name) / 1e9 : 0.0;
  };
  // Divides the reference time by ours. iconv at 0.10 s against decode_text at 0.02 s prints
  // x5.00.
  const auto ratio = [&](const char* reference, const char* ours) {
    return t.count(reference) && t.count(ours) ? t.at(reference) / t.at(ours) : 0.0;
  };
  const Corpus& c = corpus();
  std::printf("\nSummary, from CPU time (ratio = reference time / our time; higher is faster for us)\n");
  std::printf(
      "  UTF-8 validation       %6.2f GB/s (scalar %5.2f GB/s); x%5.2f ICU u_strFromUTF8, x%4.2f memcpy\n",
      gbps("validate_utf8", c.utf8.size()), gbps("validate_utf8_scalar", c.utf8.size()),
      ratio("icu_u_strFromUTF8", "validate_utf8"), ratio("memcpy_floor", "validate_utf8"));
  std::printf("  decode_text, UTF-8     %6.2f GB/s; x%5.2f ICU u_strFromUTF8\n",
              gbps("decode_text_utf8", c.utf8.size()), ratio("icu_u_strFromUTF8", "decode_text_utf8"));
  std::printf(
      "  decode_text, GBK       %6.2f GB/s; x%5.2f iconv GB18030, x%5.2f iconv GBK, x%5.2f ICU ucnv\n",
      gbps("decode_text_gbk", c.gbk.size()), ratio("iconv_gb18030", "decode_text_gbk"),
      ratio("iconv_gbk", "decode_text_gbk"), ratio("icu_ucnv_gb18030", "decode_text_gbk"));
  std::printf("  UTF-16LE to UTF-8      %6.2f GB/s; x%5.2f iconv, x%5.2f ICU ucnv\n",
              gbps("decode_utf16le", c.utf16le.size()), ratio("iconv_utf16le", "decode_utf16le"),
              ratio("icu_ucnv_utf16le", "decode_utf16le"));
  // Runs after the summary and measures in child processes, so this process's memory does not
  // enter the children's peaks.
  report_peak_memory(argv[0]);
  benchmark::Shutdown();
  return 0;
}
