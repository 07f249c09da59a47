// Opening an EPUB against opening the same text as a .txt: a 5 MB EPUB of
// 300 chapters (one XHTML document each, a nav naming them) from the path to
// the first chapter's text, and the .txt of the same lines through
// read_text_file and split_chapters, each sample in a fresh child process,
// interleaved, in CPU time and in wall time (the EPUB inflates on two
// threads). Also what the open book holds against its text in UTF-16, and
// the same ratio for the real books in the shared folder when it is there.
//   epub_open_bench [SAMPLES]
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "epub/epub_book.h"
#include "local/local_book.h"
#include "local/page_text.h"
#include "text/text_file.h"

namespace {

// Every synthetic book has this many chapters; open_once checks a parsed book against it by
// default, and the middle-chapter samples use kChapters / 2, chapter index 150.
constexpr int kChapters = 300;

// Writes only the three-byte UTF-8 form, so c must lie in U+0800..U+FFFF, as every caller's code
// point does. For U+4E00: 0xE0|4 = 0xE4, 0x80|0x38 = 0xB8, 0x80|0 = 0x80.
void append_utf8(std::string& out, char32_t c) {
  out += static_cast<char>(0xE0 | (c >> 12));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// Paragraphs of common characters drawn at random, so the archive
// compresses about as a novel does.
std::vector<std::vector<std::string>> chapters(std::size_t characters_each) {
  // A fixed seed makes every run build the same book, so the EPUB, the .txt and their sizes match
  // from run to run.
  std::mt19937 random(7);
  std::vector<std::vector<std::string>> book;
  for (int c = 0; c < kChapters; ++c) {
    std::vector<std::string> paragraphs;
    // written counts drawn characters, not bytes, and leaves out the two leading spaces and the
    // closing mark, so each chapter gets at least characters_each of them and overshoots by less
    // than one paragraph.
    for (std::size_t written = 0; written < characters_each;) {
      std::string paragraph = "\u3000\u3000";
      // Between 40 and 199 characters per paragraph.
      const std::size_t length = 40 + random() % 160;
      for (std::size_t i = 0; i < length; ++i) {
        // Every 17th position (i = 16, 33, ...) is a full-width comma; the rest are drawn from the
        // 2500 code points U+4E00 to U+57C3, each three bytes in UTF-8.
        append_utf8(paragraph, i % 17 == 16 ? U'，' : static_cast<char32_t>(0x4E00 + random() % 2500));
      }
      paragraph += "。";
      written += length;
      paragraphs.push_back(std::move(paragraph));
    }
    book.push_back(std::move(paragraphs));
  }
  return book;
}

// For c = 0 this gives 第1章 山行之1; the EPUB uses it as title, heading and nav entry, and text_of as
// the chapter's first line.
std::string heading(int c) { return "第" + std::to_string(c + 1) + "章 山行之" + std::to_string(c + 1); }

void write_epub(const std::string& path, const std::vector<std::vector<std::string>>& book) {
  std::vector<std::string> keep;  // libzip reads the buffers when the archive closes
  // The archive gets 2 + kChapters + 2 = 304 entries, fewer than the reserve, so keep never
  // reallocates and every pointer handed to zip_source_buffer stays valid until zip_close.
  keep.reserve(kChapters + 8);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  auto add = [&](const std::string& name, std::string content) {
    keep.push_back(std::move(content));
    zip_source_t* source = zip_source_buffer(archive, keep.back().data(), keep.back().size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // The EPUB container format wants mimetype as the first entry and stored uncompressed, which
    // is why it is added first and given ZIP_CM_STORE.
    if (name == "mimetype") zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  };
  add("mimetype", "application/epub+zip");
  // container.xml points readers at OEBPS/content.opf; every other href below is relative to
  // OEBPS.
  add("META-INF/container.xml",
      "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
      "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
      "</rootfiles></container>");
  std::string manifest, spine, nav;
  for (int c = 0; c < kChapters; ++c) {
    const std::string id = "c" + std::to_string(c);
    // Each chapter appears under the same id three times: in the manifest, in the spine (which
    // fixes the reading order c0, c1, ...), and as a nav link titled with its heading.
    manifest += "<item id=\"" + id + "\" href=\"Text/" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
    nav += "<li><a href=\"Text/" + id + ".xhtml\">" + heading(c) + "</a></li>";
    std::string xhtml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                        "<title>" + heading(c) + "</title><link href=\"../style.css\" rel=\"stylesheet\"/></head><body>\n<h2>" +
                        heading(c) + "</h2>\n";
    for (const auto& paragraph : book[c]) xhtml += "<p>" + paragraph + "</p>\n";
    add("OEBPS/Text/" + id + ".xhtml", xhtml + "</body></html>");
  }
  add("OEBPS/content.opf",
      "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><manifest>"
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>" +
          manifest + "</manifest><spine>" + spine + "</spine></package>");
  // properties="nav" on the manifest item marks this document as the table of contents.
  add("OEBPS/nav.xhtml",
      "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
      "<head><title>目录</title></head><body><nav epub:type=\"toc\"><ol>" + nav + "</ol></nav></body></html>");
  // Only here does libzip read the buffers in keep and write the file; a failure ends the whole
  // benchmark.
  if (zip_close(archive) != 0) std::exit(1);
}

// The same headings and paragraphs, one per line, so the .txt holds the EPUB's text and must also
// yield kChapters chapters to pass open_once's check.
std::string text_of(const std::vector<std::vector<std::string>>& book) {
  std::string text;
  for (int c = 0; c < kChapters; ++c) {
    text += heading(c) + "\n";
    for (const auto& paragraph : book[c]) text += paragraph + "\n";
  }
  return text;
}

// Crosses from child to parent as raw bytes over a pipe, so it must stay a plain struct of
// numbers.
struct Sample {
  double ms = 0;
  double wall_ms = 0;
  double whole_wall_ms = 0;  // until the whole book is read (later than wall_ms when read ahead)
  double held = 0;    // bytes of the open book (text and titles) per byte of its text in UTF-16
  // Peak resident set of the child in MB, from ru_maxrss.
  double peak_mb = 0;
};

// The process's own CPU time: on a machine shared with other work the wall
// clock measures the others too.
double cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  // Milliseconds with a fraction: tv_sec 2 and tv_nsec 500000 give 2000.5.
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double wall_ms() {
  // Monotonic, so a change of the system clock during a sample cannot make it negative.
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// text reads the .txt and splits it; epub opens the whole book, then takes the chapter; epub_ahead
// takes the chapter before finishing the rest.
enum class Open { text, epub, epub_ahead };

// One open in a fresh child: the path to the first chapter's text.
Sample open_once(const std::string& path, Open how, std::size_t expected_chapters = kChapters, std::size_t index = 0) {
  // The child writes one Sample into this pipe and the parent reads it, so each open runs in a
  // process with a fresh heap and its own peak RSS.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  // In the child every failure ends with _exit and a code (2 open, 3 pipe write, 4 wrong chapter
  // count or empty text, 5 chapter ahead), skipping exit handlers and the stdio buffers copied
  // from the parent.
  if (child == 0) {
    // Wall and CPU clocks start here and stop at w1 and t1, which for epub_ahead come before
    // finish and otherwise after chapter_text.
    const double w0 = wall_ms();
    const double t0 = cpu_ms();
    sornel::local::LocalBook book;
    std::string first;
    double t1 = 0, w1 = 0;
    if (how == Open::epub_ahead) {
      // The first chapter as the reader shows it before the rest is read.
      auto container = sornel::epub::Container::open_file(path);
      if (!container) _exit(2);
      auto reading = sornel::epub::EpubReading::start(std::move(container).value(), false);
      if (!reading) _exit(2);
      // index picks the chapter: 0 for the first, kChapters / 2 for the middle samples.
      auto ahead = (*reading)->chapter_ahead(index);
      if (!ahead) _exit(5);
      first = std::move(ahead->text);
      t1 = cpu_ms();
      w1 = wall_ms();
      // finish reads the rest of the book; its time counts only toward whole_wall_ms.
      auto opened = (*reading)->finish("book.epub");
      if (!opened) _exit(2);
      book = std::move(opened->book);
    } else if (how == Open::epub) {
      auto opened = sornel::epub::open_epub_book(path, false);
      if (!opened) _exit(2);
      book = std::move(opened->book);
    } else {
      auto file = sornel::text::read_text_file(path, true);
      if (!file) _exit(2);
      book = sornel::local::split_chapters(std::move(file->text), file->name);
    }
    if (how != Open::epub_ahead) {
      first = sornel::local::chapter_text(book, index);
      t1 = cpu_ms();
      w1 = wall_ms();
    }
    // For text and epub this follows w1 almost at once; only epub_ahead spends the rest of the
    // reading between them.
    const double whole = wall_ms();
    // expected_chapters 0 skips the count check, for real books whose chapter count is not known.
    if ((expected_chapters != 0 && book.chapters.size() != expected_chapters) || first.empty()) _exit(4);
    Sample sample;
    sample.ms = t1 - t0;
    sample.wall_ms = w1 - w0;
    sample.whole_wall_ms = whole - w0;
    // Capacities, not sizes, so reserved but unused bytes count as held. Text of three-byte
    // characters takes 3 bytes where UTF-16 takes 2, so the ratio sits near 1.5 before titles and
    // chapter records are added.
    std::size_t held = book.text.capacity();
    for (const auto& chapter : book.chapters) held += sizeof chapter + chapter.title.capacity();
    sample.held = static_cast<double>(held) / (2.0 * static_cast<double>(sornel::local::utf16_length(book.text)));
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MB.
    sample.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (::write(pipe_fds[1], &sample, sizeof sample) != sizeof sample) _exit(3);
    _exit(0);
  }
  ::close(pipe_fds[1]);
  Sample sample;
  // The parent's write end is closed first so read returns end of file, rather than blocking, when
  // the child exits before writing.
  const bool got = ::read(pipe_fds[0], &sample, sizeof sample) == sizeof sample;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // status is the raw value waitpid stores, not the child's _exit code; WEXITSTATUS recovers the
  // code.
  if (!got) {
    std::fprintf(stderr, "open failed: %s (status %d)\n", path.c_str(), status);
    std::exit(1);
  }
  return sample;
}

// Sorts its own copy. xs must not be empty; with an even count it returns the upper middle value,
// e.g. index 2 of 4.
double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return xs[xs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The sample count per kind, 9 unless given; each round below starts five child processes.
  const int samples = argc > 1 ? std::atoi(argv[1]) : 9;
  // mkdtemp replaces the XXXXXX in place, so the name must live in a writable array.
  char folder[] = "/tmp/sornel-epub-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string dir = folder;
  // At least 9000 characters of three bytes in each of 300 chapters: over 8 MB of UTF-8 text.
  const auto book = chapters(9000);
  write_epub(dir + "/book.epub", book);
  {
    const std::string text = text_of(book);
    FILE* out = std::fopen((dir + "/book.txt").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  std::vector<double> epub_ms, txt_ms, epub_wall, txt_wall, epub_peak, txt_peak, ahead_ms, ahead_wall, ahead_whole,
      middle_wall, middle_txt_wall;
  double held = 0;
  // The kinds run interleaved within each round, so a change in the machine's load during the run
  // falls on all of them alike.
  for (int i = 0; i < samples; ++i) {
    const Sample e = open_once(dir + "/book.epub", Open::epub);
    const Sample t = open_once(dir + "/book.txt", Open::text);
    const Sample a = open_once(dir + "/book.epub", Open::epub_ahead);
    ahead_ms.push_back(a.ms);
    ahead_wall.push_back(a.wall_ms);
    ahead_whole.push_back(a.whole_wall_ms);
    // Middle samples keep wall time only: chapter kChapters / 2, the 151st, read ahead against the
    // same chapter from the .txt.
    middle_wall.push_back(open_once(dir + "/book.epub", Open::epub_ahead, kChapters, kChapters / 2).wall_ms);
    middle_txt_wall.push_back(open_once(dir + "/book.txt", Open::text, kChapters, kChapters / 2).wall_ms);
    epub_ms.push_back(e.ms);
    txt_ms.push_back(t.ms);
    epub_wall.push_back(e.wall_ms);
    txt_wall.push_back(t.wall_ms);
    epub_peak.push_back(e.peak_mb);
    txt_peak.push_back(t.peak_mb);
    // The synthetic book is the same in every sample, so the last epub sample's held stands for
    // all.
    held = e.held;
  }
  // File sizes in MB of 10^6 bytes, from the offset of the end.
  FILE* f = std::fopen((dir + "/book.epub").c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const double epub_mb = static_cast<double>(std::ftell(f)) / 1e6;
  std::fclose(f);
  f = std::fopen((dir + "/book.txt").c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const double txt_mb = static_cast<double>(std::ftell(f)) / 1e6;
  std::fclose(f);
  // Ratios are EPUB over .txt, so above 1 the EPUB is slower: 30 ms against 20 ms prints 1.50 x.
  const double e = median(epub_ms), t = median(txt_ms);
  std::printf("open to the first chapter's text, CPU time, median of %d fresh processes:\n", samples);
  std::printf("  %.1f MB EPUB of %d chapters: %.2f x the same text as a %.1f MB .txt (%.1f ms vs %.1f ms)\n", epub_mb,
              kChapters, e / t, txt_mb, e, t);
  const double ew = median(epub_wall), tw = median(txt_wall);
  std::printf("  wall time: %.2f x (%.1f ms vs %.1f ms)\n", ew / tw, ew, tw);
  std::printf("  the first chapter had ahead of the rest: %.2f x the .txt's CPU time (%.1f ms), wall %.2f x (%.1f ms);"
              " the whole book then read by %.1f ms\n",
              median(ahead_ms) / t, median(ahead_ms), median(ahead_wall) / tw, median(ahead_wall), median(ahead_whole));
  std::printf("  chapter %d had ahead, the middle of the book: wall %.2f x the .txt's (%.1f ms vs %.1f ms)\n",
              kChapters / 2 + 1, median(middle_wall) / median(middle_txt_wall), median(middle_wall), median(middle_txt_wall));
  std::printf("  held by the open EPUB: %.2f x its text in UTF-16; peak RSS %.2f x the .txt open (%.0f MB vs %.0f MB)\n",
              held, median(epub_peak) / median(txt_peak), median(epub_peak), median(txt_peak));
  // Real books compress and read as real text does: each against its own text as a .txt.
  const std::string books = std::string(SORNEL_SHARED_DIR) + "/books";
  // Only names longer than ".epub" that end with it; the sort below fixes the report order, which
  // readdir leaves unspecified.
  std::vector<std::string> names;
  if (DIR* folder_of_books = ::opendir(books.c_str())) {
    while (const dirent* entry = ::readdir(folder_of_books)) {
      const std::string name = entry->d_name;
      if (name.size() > 5 && name.ends_with(".epub")) names.push_back(name);
    }
    ::closedir(folder_of_books);
  }
  std::sort(names.begin(), names.end());
  // A missing or empty folder prints this note and skips the real-book part.
  if (names.empty()) std::printf("  (no real books: %s is not there)\n", books.c_str());
  for (const std::string& name : names) {
    // Opened once in this process just to write its text as a .txt in the temporary folder; a book
    // that fails to open is skipped.
    auto opened = sornel::epub::open_epub_book(books + "/" + name, false);
    if (!opened) continue;
    const std::string txt = dir + "/" + name + ".txt";
    FILE* out = std::fopen(txt.c_str(), "wb");
    std::fwrite(opened->book.text.data(), 1, opened->book.text.size(), out);
    std::fclose(out);
    std::vector<double> real_epub, real_txt;
    for (int i = 0; i < samples; ++i) {
      // Expected chapter count 0 turns off the check, and only wall time is kept.
      real_epub.push_back(open_once(books + "/" + name, Open::epub, 0).wall_ms);
      real_txt.push_back(open_once(txt, Open::text, 0).wall_ms);
    }
    std::printf("  %s (%.1f MB of text): %.2f x its text as a .txt, wall time (%.1f ms vs %.1f ms)\n", name.c_str(),
                static_cast<double>(opened->book.text.size()) / 1e6, median(real_epub) / median(real_txt),
                median(real_epub), median(real_txt));
  }
  // Removes the temporary folder and everything written into it.
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
