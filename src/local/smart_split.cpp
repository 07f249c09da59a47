#include "local/smart_split.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "local/heading_form.h"
#include "local/page_text.h"
#include "local/smart_heading.h"

namespace sornel::local {
namespace {

constexpr std::string_view kPrefaceTitle = "前言";
// A heading wider than this (in columns) is a sentence.
constexpr std::size_t kMaxHeadingColumns = 80;
// Front matter is a title page when it has at most this many short lines.
constexpr std::size_t kTitlePageLines = 8;
constexpr std::size_t kTitlePageColumns = 60;
// A file is hard-wrapped when at least this share of its text lines end mid-sentence.
constexpr double kWrappedShare = 0.25;
// The wrap width: this percentile of the widths of lines ending mid-sentence.
constexpr double kWrapPercentile = 0.9;
// No file is wrapped narrower than this.
constexpr std::size_t kMinWrapColumns = 20;
// A line cut by the wrap reaches this share of the wrap width; at least half
// the lines ending mid-sentence do in a wrapped file.
constexpr double kFullLineShare = 0.8;
// Lines measured to find the wrap width.
constexpr std::size_t kWidthSample = 2001;
// A run of headings is a table of contents when this many of them come again later.
constexpr std::size_t kMinContentsEntries = 2;

enum Kind : std::uint8_t { kText, kBlank, kHeading, kVolumeLine, kDropped };

bool is_any(char16_t unit, std::u16string_view set) { return set.find(unit) != std::u16string_view::npos; }
constexpr std::u16string_view kClosing = u"”’」』）)】》〉\"'";
constexpr std::u16string_view kContinuing = u"，、；：,;";
// A line ending in a stop or a closing mark ends its sentence; a wrap never
// joins it. Switches rather than searches: these are asked of every line.
bool ends_sentence(char16_t unit) {
  switch (unit) {
    case u'。': case u'！': case u'？': case u'!': case u'?': case u'…': case u'.':  // stops
    case u'”': case u'’': case u'」': case u'』': case u'）': case u')': case u'】': case u'》': case u'〉':
    case u'"': case u'\'':  // kClosing, each
      return true;
    default:
      return false;
  }
}
bool starts_heading(char16_t unit) {
  switch (unit) {
    case u'第': case u'卷': case u'序': case u'楔': case u'引': case u'尾': case u'后': case u'番': case u'终':
    case u'上': case u'中': case u'下': case u'c': case u'p': case u'e': case u'v': case u'b': case u'C': case u'P':
    case u'E': case u'V': case u'B':
      return true;
    default:
      return false;
  }
}

// Small: a book may have hundreds of thousands of candidates.
// Zeroed memory that costs nothing until written: a large calloc maps fresh
// pages, so a sparse table touches only what it uses.
template <typename T>
class ZeroedArray {
 public:
  ZeroedArray() = default;
  explicit ZeroedArray(std::size_t size) : data_(static_cast<T*>(std::calloc(size, sizeof(T)))), size_(size) {
    if (data_ == nullptr && size > 0) throw std::bad_alloc();
  }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_.get()[i]; }

 private:
  struct Free {
    void operator()(T* data) const { std::free(data); }
  };
  std::unique_ptr<T, Free> data_;
  std::size_t size_ = 0;
};

// What the splitter keeps of a heading: its key's parts without the number's
// place, which is read again from the line in the few cases that need it.
struct Entry {
  double value = 0;  // HeadingMark::value
  std::uint32_t line = 0;
  std::uint8_t word = 0;
  HeadingMark::Number number = HeadingMark::Number::kNone;
  bool alive : 1 = true;
  bool volume : 1 = false;
  bool chapter : 1 = true;
};

class Splitter {
 public:
  Splitter(std::string& text, std::vector<std::size_t>& exact_starts) : text_(text), file_(text) {
    read_lines(exact_starts);
  }

  // The chapters' texts are written over the file's own, each no longer
  // than the lines it comes from: a book holds no second copy.
  LocalBook split(std::string name) {
    width_ = wrap_width();
    cut_at_ = static_cast<std::size_t>(std::ceil(static_cast<double>(width_) * kFullLineShare));
    reject_sentences();
    // Only the candidates left are looked at again, many times over.
    std::erase_if(entries_, [](const Entry& entry) { return !entry.alive; });
    drop_contents();
    resolve_volumes();
    reject_off_form();
    drop_repeats();

    LocalBook book;
    book.name = std::move(name);
    std::size_t written = 0;
    const auto next_alive = [this](std::size_t e) {
      while (e < entries_.size() && !entries_[e].alive) ++e;
      return e;
    };
    const std::size_t count = kinds_.size();
    std::size_t e = next_alive(0);
    if (e == entries_.size()) {
      Chapter whole;
      whole.title = strip_extension(book.name);
      if (whole.title.empty()) whole.title = kUntitled;
      join(written, 0, count, whole);
      book.chapters.push_back(std::move(whole));
      return finish(std::move(book), written);
    }
    book.headed = true;
    book.chapters.reserve(static_cast<std::size_t>(
                              std::count_if(entries_.begin(), entries_.end(), [](const Entry& x) { return x.alive; })) +
                          1);
    const std::size_t first = entries_[e].line;
    if (holds_prose(first)) {
      Chapter preface;
      preface.title = kPrefaceTitle;
      join(written, 0, first, preface);
      book.chapters.push_back(std::move(preface));
    }
    while (e < entries_.size()) {
      const Entry& entry = entries_[e];
      const std::size_t next = next_alive(e + 1);
      const std::size_t to = next < entries_.size() ? entries_[next].line : count;
      Chapter chapter;
      if (!volume_of_.empty()) {
        if (const auto volume = volume_of_.find(entry.line); volume != volume_of_.end()) {
          chapter.title = volume->second;
          chapter.title += ' ';
        }
      }
      chapter.title += visible(entry.line);
      chapter.line = entry.line;
      join(written, entry.line + 1, to, chapter);
      book.chapters.push_back(std::move(chapter));
      e = next;
    }
    return finish(std::move(book), written);
  }

 private:
  // Line i without its break; what is visible of it.
  std::size_t line_begin(std::size_t i) const { return starts_[i]; }
  std::size_t line_end(std::size_t i) const { return starts_[i + 1] - 1; }
  std::string_view line(std::size_t i) const { return text_.substr(line_begin(i), line_end(i) - line_begin(i)); }
  std::string_view visible(std::size_t i) const { return trim_page_whitespace(line(i)); }

  // A few bytes a line, in one allocation each: a book of short lines has a great many.
  void read_lines(std::vector<std::size_t>& exact_starts) {
    std::size_t count = 1;
    for (const char* at = text_.data(), *end = at + text_.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr; ++at) {
      ++count;
    }
    starts_.reserve(count + 1);
    kinds_.reserve(count);
    open_.reserve(count);
    // No candidate is shorter than 卷1 (four bytes) and its line break, no
    // exact heading than 第1章 (seven bytes) and its break. Room reserved and
    // never used is never touched, so costs no memory.
    entries_.reserve(std::min(count, text_.size() / 5 + 1));
    exact_starts.reserve(std::min(count, text_.size() / 8 + 1));
    for (std::size_t start = 0;;) {
      const std::size_t newline = text_.find('\n', start);
      const std::size_t end = newline == std::string_view::npos ? text_.size() : newline;
      const std::string_view line = text_.substr(start, end - start);
      const std::string_view shown = trim_page_whitespace(line);
      const std::size_t number = starts_.size();
      starts_.push_back(static_cast<std::uint32_t>(start));
      Kind kind = kBlank;
      bool open = false;
      if (!shown.empty()) {
        // The exact split's heading lines, to find the same place in either view.
        if ((shown.substr(0, 3) == "第" || (shown[0] | 0x20) == 'c') && is_chapter_heading(line)) {
          exact_starts.push_back(number);
        }
        kind = kText;
        if (starts_heading(first_unit(shown))) {
          if (const auto heading = read_heading_mark(shown)) {
            Entry entry;
            entry.value = heading->value;
            entry.line = static_cast<std::uint32_t>(number);
            entry.word = heading->word;
            entry.number = heading->number;
            entry.volume = heading->volume;
            entry.chapter = heading->chapter;
            entries_.push_back(entry);
            kind = kHeading;
          }
        }
        if (kind == kText) {
          ++text_lines_;
          if (!ends_sentence(last_unit(shown))) {
            open = true;
            ++open_lines_;
          }
        }
      }
      kinds_.push_back(kind);
      open_.push_back(open ? 1 : 0);
      if (newline == std::string_view::npos) break;
      start = newline + 1;
    }
    starts_.push_back(static_cast<std::uint32_t>(text_.size() + 1));
    if (exact_starts.empty()) exact_starts.push_back(0);
  }

  std::size_t columns(std::size_t i) const { return text_columns(visible(i)); }
  bool is_cut(std::size_t i) const { return width_ != 0 && columns(i) >= cut_at_; }

  // The wrap width of a hard-wrapped file, or 0 when lines are not wrapped:
  // many lines end mid-sentence, nearly all of them at the wrap width.
  std::size_t wrap_width() const {
    if (open_lines_ == 0 || static_cast<double>(open_lines_) < static_cast<double>(text_lines_) * kWrappedShare) {
      return 0;
    }
    const std::size_t step = std::max<std::size_t>(1, open_lines_ / kWidthSample);
    std::vector<std::size_t> widths;
    for (std::size_t i = 0, seen = 0; i < open_.size(); ++i) {
      if (open_[i] == 1 && seen++ % step == 0) widths.push_back(columns(i));
    }
    // Short unpunctuated lines (verse, signatures) sit below; the wrapped ones make the top.
    std::sort(widths.begin(), widths.end());
    const std::size_t width =
        widths[static_cast<std::size_t>(std::floor(static_cast<double>(widths.size() - 1) * kWrapPercentile))];
    if (width < kMinWrapColumns) return 0;
    const double full = static_cast<double>(width) * kFullLineShare;
    const auto first_full = std::find_if(widths.begin(), widths.end(),
                                         [full](std::size_t w) { return static_cast<double>(w) >= full; });
    const auto cut = static_cast<std::size_t>(widths.end() - first_full);
    return cut * 2 >= widths.size() ? width : 0;
  }

  static bool reads_as_sentence(std::string_view title) {
    if (title.find("。") != std::string_view::npos) return true;
    if (is_any(last_unit(title), kContinuing)) return true;
    // No line is wider than its bytes and one: most are too short to count.
    return title.size() >= kMaxHeadingColumns && text_columns(title) >= kMaxHeadingColumns + 1;
  }

  // Sentences and lines that continue a wrapped paragraph go back to the text.
  void reject_sentences() {
    for (Entry& entry : entries_) {
      const std::size_t i = entry.line;
      const bool continues = i > 0 && kinds_[i - 1] == kText && open_[i - 1] == 1 && is_cut(i - 1);
      if (continues || reads_as_sentence(visible(i))) {
        entry.alive = false;
        kinds_[i] = kText;
        if (!ends_sentence(last_unit(visible(i)))) open_[i] = 1;
      }
    }
  }

  // Drops tables of contents: runs of headings with only blank lines between
  // them, most of whose numbers come again later. A run is cut where a number
  // repeats inside it, for the body often starts right after its contents.
  void drop_contents() {
    // For each number: the last line it heads, and the run of headings it was
    // last seen in (a table cleared for every run would cost its whole size
    // each time, and a book has a run per chapter). Each heading looks its
    // number up once; volumes have none.
    struct Seen {
      std::uint32_t last_line = 0;
      std::uint32_t run = 0;
    };
    // Every candidate is alive here: the dead were dropped after the sentences.
    const std::size_t count = entries_.size();
    const auto heading_of = [this](std::size_t s) -> const Entry& { return entries_[s]; };
    // The first heading with each number (one past its place in entries_, 0
    // for none). Small whole numbers index a table per heading word, read in
    // order as a book numbers its headings; other numbers go through a hash
    // table. Keys are compared by their parts, never written out.
    std::array<std::size_t, kHeadingWords> counts{};
    for (std::size_t s = 0; s < count; ++s) {
      if (!heading_of(s).volume) ++counts[heading_of(s).word];
    }
    std::array<ZeroedArray<std::uint32_t>, kHeadingWords> by_value;
    for (std::size_t w = 0; w < kHeadingWords; ++w) {
      if (counts[w] > 0) by_value[w] = ZeroedArray<std::uint32_t>(counts[w] * 2 + 64);
    }
    const auto by_value_slot = [&by_value](const Entry& heading) -> std::uint32_t* {
      ZeroedArray<std::uint32_t>& table = by_value[heading.word];
      if (heading.number != HeadingMark::Number::kValue || !(heading.value < static_cast<double>(table.size())) ||
          heading.value != std::floor(heading.value)) {
        return nullptr;
      }
      return &table[static_cast<std::size_t>(heading.value)];
    };
    std::size_t hashed = 0;
    for (std::size_t s = 0; s < count; ++s) {
      if (!heading_of(s).volume && by_value_slot(heading_of(s)) == nullptr) ++hashed;
    }
    std::size_t slots = 16;
    while (slots < hashed * 2) slots *= 2;
    ZeroedArray<std::uint32_t> table(hashed > 0 ? slots : 0);
    // Per heading, the first with its number; the numbers' records are kept at the first.
    std::vector<std::uint32_t> first_of(count, 0);
    ZeroedArray<Seen> numbers(count);
    for (std::size_t s = 0; s < count; ++s) {
      const Entry& entry = heading_of(s);
      if (entry.volume) continue;
      std::uint32_t* first = by_value_slot(entry);
      if (first == nullptr) {
        const std::string_view title = number_text(entry);
        const HeadingMark heading = mark(entry, title);
        std::size_t slot = heading_key_hash(heading, title) & (slots - 1);
        while (table[slot] != 0) {
          const Entry& other = heading_of(table[slot] - 1);
          const std::string_view other_title = number_text(other);
          if (same_heading_key(mark(other, other_title), other_title, heading, title)) break;
          slot = (slot + 1) & (slots - 1);
        }
        first = &table[slot];
      }
      if (*first == 0) *first = static_cast<std::uint32_t>(s + 1);
      first_of[s] = *first;
      if (entry.chapter) numbers[*first - 1].last_line = entry.line;
    }
    const auto seen_of = [&first_of, &numbers](std::size_t s) -> Seen* {
      return first_of[s] == 0 ? nullptr : &numbers[first_of[s] - 1];
    };
    std::uint32_t run = 0;
    std::size_t k = 0;
    while (k < count) {
      ++run;
      std::size_t next = k + 1;
      if (Seen* seen = seen_of(k); seen != nullptr) seen->run = run;
      for (; next < count; ++next) {
        bool only_blank = true;
        for (std::size_t j = heading_of(next - 1).line + 1; j < heading_of(next).line && only_blank; ++j) {
          only_blank = kinds_[j] == kBlank;
        }
        if (!only_blank) break;
        if (Seen* seen = seen_of(next); seen != nullptr) {
          if (seen->run == run) break;
          seen->run = run;
        }
      }
      const std::size_t last = heading_of(next - 1).line;
      std::size_t entries = 0;
      std::size_t again = 0;
      for (std::size_t s = k; s < next; ++s) {
        const Seen* seen = seen_of(s);
        if (seen == nullptr) continue;
        ++entries;
        if (seen->last_line > last) ++again;
      }
      if (again >= kMinContentsEntries && again * 2 >= entries) {
        for (std::size_t j = heading_of(k).line; j <= last; ++j) kinds_[j] = kDropped;
        for (std::size_t s = k; s < next; ++s) entries_[s].alive = false;
      }
      k = next;
    }
  }

  // Candidates that break the form the book gives its headings are prose.
  void reject_off_form() {
    std::size_t count = 0;
    for (const Entry& entry : entries_) count += entry.alive && !entry.volume ? 1 : 0;
    std::vector<std::uint32_t> chapters;  // in entries_
    chapters.reserve(count);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      if (entries_[e].alive && !entries_[e].volume) chapters.push_back(static_cast<std::uint32_t>(e));
    }
    const std::vector<bool> off =
        breaks_heading_form(chapters.size(), [this, &chapters](std::size_t k) { return line(entries_[chapters[k]].line); });
    for (std::size_t k = 0; k < chapters.size(); ++k) {
      if (!off[k]) continue;
      Entry& entry = entries_[chapters[k]];
      entry.alive = false;
      kinds_[entry.line] = kText;
      if (!ends_sentence(last_unit(visible(entry.line)))) open_[entry.line] = 1;
    }
  }

  Entry* entry_at(std::size_t line) {
    if (line >= kinds_.size() || kinds_[line] != kHeading) return nullptr;
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), line,
                                        [](const Entry& entry, std::size_t at) { return entry.line < at; });
    return found != entries_.end() && found->line == line && found->alive ? &*found : nullptr;
  }

  // A volume line followed by a chapter heading names the volume, not a
  // chapter; one followed by text is a chapter when the exact split makes it
  // one, and text otherwise.
  void resolve_volumes() {
    for (Entry& entry : entries_) {
      if (!entry.alive || !entry.volume) continue;
      std::size_t j = entry.line + 1;
      while (j < kinds_.size() && kinds_[j] == kBlank) ++j;
      Entry* next = entry_at(j);
      if (next != nullptr && next->chapter && !next->volume) {
        kinds_[entry.line] = kVolumeLine;
        volume_of_[next->line] = visible(entry.line);  // a copy: the line may be written over
        entry.alive = false;
      } else if (!entry.chapter) {
        kinds_[entry.line] = kText;
        entry.alive = false;
      }
    }
  }

  // The title a heading's number is read from, when its key needs it.
  std::string_view number_text(const Entry& entry) const {
    return entry.number == HeadingMark::Number::kValue || entry.number == HeadingMark::Number::kNone
               ? std::string_view()
               : visible(entry.line);
  }

  // A heading's key as parts, `title` from number_text.
  static HeadingMark mark(const Entry& entry, std::string_view title) {
    if (!title.empty()) return *read_heading_mark(title);
    HeadingMark heading;
    heading.value = entry.value;
    heading.word = entry.word;
    heading.number = entry.number;
    return heading;
  }

  // Whether two headings have the same number and title; the title is
  // compared only when the numbers are the same.
  bool same_heading(const Entry& a, const Entry& b) const {
    const std::string_view a_number = number_text(a);
    const std::string_view b_number = number_text(b);
    if (!same_heading_key(mark(a, a_number), a_number, mark(b, b_number), b_number)) return false;
    const std::string_view a_title = visible(a.line);
    const std::string_view b_title = visible(b.line);
    return heading_same(*read_heading_mark(a_title), a_title) == heading_same(*read_heading_mark(b_title), b_title);
  }

  // Consecutive headings with the same number and title make one chapter.
  void drop_repeats() {
    const Entry* previous = nullptr;
    for (Entry& entry : entries_) {
      if (!entry.alive) continue;
      if (previous != nullptr && same_heading(*previous, entry)) {
        kinds_[entry.line] = kDropped;
        entry.alive = false;
      } else {
        previous = &entry;
      }
    }
  }

  // Writes lines [from, to) at `written` with wrapped lines joined; other
  // lines keep their line break. The chapter gets the span, trimmed. What is
  // written for a line (with the break before it) is never longer than the
  // line and that break, so it never reaches a line not yet read.
  void join(std::size_t& written, std::size_t from, std::size_t to, Chapter& chapter) {
    char* const out = file_.data();
    const std::size_t begin = written;
    char pending = 0;
    for (std::size_t i = from; i < to; ++i) {
      const Kind kind = static_cast<Kind>(kinds_[i]);
      if (kind != kText && kind != kBlank) continue;
      const std::size_t next = i + 1;
      const bool joins = kind == kText && open_[i] == 1 && next < to && kinds_[next] == kText &&
                         whitespace_at(text_, line_begin(next)) == 0 && is_cut(i);
      if (pending != 0) out[written++] = pending;
      const std::size_t begin_at = line_begin(i);
      std::size_t end = line_end(i);
      if (joins) {
        const std::string_view shown = visible(i);
        end = static_cast<std::size_t>(shown.data() - text_.data()) + shown.size();
        pending = is_wide_unit(last_unit(shown)) || is_wide_unit(first_unit(visible(next))) ? 0 : ' ';
      } else {
        pending = '\n';
      }
      if (written != begin_at) std::memmove(out + written, out + begin_at, end - begin_at);
      written += end - begin_at;
    }
    const std::string_view body = trim_page_whitespace(std::string_view(out + begin, written - begin));
    chapter.begin = body.empty() ? begin : static_cast<std::size_t>(body.data() - out);
    chapter.end = chapter.begin + body.size();
    written = chapter.end;
  }

  LocalBook finish(LocalBook book, std::size_t written) {
    file_.resize(written);
    book.text = std::move(file_);
    return book;
  }

  // Whether front matter holds prose rather than a title page of short lines.
  bool holds_prose(std::size_t to) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < to; ++i) {
      if (kinds_[i] != kText) continue;
      if (++count > kTitlePageLines) return true;
      const char16_t last = last_unit(visible(i));
      if (ends_sentence(last) && !is_any(last, kClosing)) return true;
      if (columns(i) >= kTitlePageColumns + 1) return true;
    }
    return false;
  }

  std::string_view text_;
  std::string& file_;
  std::vector<std::uint32_t> starts_;  // where each line begins, then one past the text's end
  std::vector<std::uint8_t> kinds_;
  std::vector<std::uint8_t> open_;  // text lines that end mid-sentence: the wrap candidates
  std::vector<Entry> entries_;      // heading candidates, in line order
  std::unordered_map<std::size_t, std::string> volume_of_;  // the volume line in front of a heading
  std::size_t text_lines_ = 0;
  std::size_t open_lines_ = 0;
  std::size_t width_ = 0;
  std::size_t cut_at_ = 0;
};

}  // namespace

SmartSplit split_smart_chapters(std::string text, std::string name) {
  normalise_line_breaks(text);
  SmartSplit split;
  Splitter splitter(text, split.exact_starts);
  split.book = splitter.split(std::move(name));
  return split;
}

}  // namespace sornel::local
