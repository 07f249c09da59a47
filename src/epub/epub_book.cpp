#include "epub/epub_book.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "epub/content_document.h"
#include "epub/markup.h"
#include "epub/navigation.h"
#include "epub/package_document.h"
#include "epub/read_ahead.h"
#include "local/page_text.h"
#include "local/smart_split.h"
#include "text/large_string.h"
#include "text/text_file.h"

namespace sornel::epub {
namespace {

// One spine document's lines in the book's text.
struct Part {
  std::string path;
  std::size_t begin = 0;
  std::size_t end = 0;
  Anchors anchors;
};

// Where a chapter starts, and its title when the contents give one.
struct Mark {
  std::size_t offset = 0;
  std::string title;
  bool from_entry = false;
};

struct Spread {
  std::string text;
  std::vector<Part> parts;
  std::vector<HeadingSpan> headings;
};

bool ends_with_any(std::string_view name, std::initializer_list<std::string_view> endings) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return lower.ends_with(e); });
}

bool has_text(std::string_view text) { return !local::trim_page_whitespace(text).empty(); }

// Without page whitespace, ASCII letters in lower case: a title and a line
// that say the same thing compare alike.
std::string squeezed(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t n = local::whitespace_at(text, at)) {
      at += n;
      continue;
    }
    const char c = text[at++];
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return out;
}

std::string heading_text(std::string_view text, const HeadingSpan& span) {
  std::string heading(text.substr(span.begin, span.end - span.begin));
  std::replace(heading.begin(), heading.end(), '\n', ' ');
  return heading;
}

const HeadingSpan* first_heading(const std::vector<HeadingSpan>& headings, std::size_t begin, std::size_t end) {
  const auto found = std::lower_bound(headings.begin(), headings.end(), begin,
                                      [](const HeadingSpan& span, std::size_t at) { return span.begin < at; });
  if (found == headings.end() || found->begin >= end) return nullptr;
  return &*found;
}

// What names a chapter in a heading line or a title: "第十二章" of
// "第十二章 风起", "chapter12" of "Chapter 12: Rain", else all of it.
std::string heading_stem(std::string_view line) {
  std::string stem = squeezed(line);
  constexpr std::string_view kDi = "第";
  if (stem.starts_with(kDi)) {
    std::size_t cut = std::string::npos;
    for (const std::string_view unit : {"章", "节", "回", "卷", "部", "篇"}) {
      const std::size_t at = stem.find(unit, kDi.size());
      if (at != std::string::npos && (cut == std::string::npos || at + unit.size() < cut)) cut = at + unit.size();
    }
    if (cut != std::string::npos) stem.resize(cut);
  } else if (stem.starts_with("chapter")) {
    std::size_t cut = 7;
    while (cut < stem.size() && stem[cut] >= '0' && stem[cut] <= '9') ++cut;
    stem.resize(cut);
  }
  return stem;
}

// What names a chapter in each title: the stems of heading lines the contents name.
template <typename Titles>
std::unordered_set<std::string> named_stems(const Titles& titles) {
  std::unordered_set<std::string> named;
  for (const std::string* title : titles) named.insert(heading_stem(*title));
  return named;
}

// The heading lines (by the local heading rule) that no title of `named` names.
std::size_t count_unnamed_heading_lines(std::string_view text, const std::unordered_set<std::string>& named) {
  std::size_t count = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (local::is_chapter_heading(line) && !named.contains(heading_stem(line))) ++count;
    start = end + 1;
  }
  return count;
}

// Contents that name only a licence or a title page, or only the volumes,
// leave the chapters to the heading lines, as in a text file.
bool leaves_chapters_to_headings(std::size_t unnamed, std::size_t named) { return unnamed > 0 && unnamed > 2 * named; }

// The package's spine, or when the package cannot be read, every XHTML
// document in the archive's order.
Result<PackageDocument> read_package(const Container& container) {
  std::string path;
  if (auto xml = container.read(kContainerDocument)) {
    if (auto rootfile = parse_container_document(std::move(xml).value())) path = *rootfile;
  }
  if (path.empty() || !container.has(path)) {
    path.clear();
    for (const auto& name : container.names()) {
      if (ends_with_any(name, {".opf"})) {
        path = name;
        break;
      }
    }
  }
  PackageDocument package;
  if (!path.empty()) {
    auto bytes = container.read(path);
    if (!bytes && bytes.error() == kTooLargeOrBroken) return fail(kTooLargeOrBroken);
    if (bytes) package = parse_package_document(std::move(bytes).value(), path);
  }
  if (package.spine.empty()) {
    for (const auto& name : container.names()) {
      if (ends_with_any(name, {".xhtml", ".html", ".htm"}) && name != package.nav_path) package.spine.push_back({name});
    }
  }
  return package;
}

// DRM names the content documents in encryption.xml (font obfuscation does
// not count), or the ZIP itself encrypts them.
bool is_drm_protected(const Container& container, const PackageDocument& package) {
  std::unordered_set<std::string> encrypted;
  if (container.has(kEncryptionDocument)) {
    auto bytes = container.read(kEncryptionDocument);
    if (!bytes) return true;
    for (auto& path : parse_encryption_document(std::move(bytes).value())) encrypted.insert(std::move(path));
  }
  return std::any_of(package.spine.begin(), package.spine.end(), [&](const SpineItem& item) {
    return encrypted.contains(item.path) || container.is_encrypted(item.path);
  });
}

std::vector<NavEntry> read_contents(const Container& container, const PackageDocument& package) {
  std::vector<NavEntry> entries;
  if (!package.nav_path.empty()) {
    if (auto bytes = container.read(package.nav_path)) entries = parse_nav_document(std::move(bytes).value(), package.nav_path);
  }
  if (entries.empty() && !package.ncx_path.empty()) {
    if (auto bytes = container.read(package.ncx_path)) entries = parse_ncx_document(std::move(bytes).value(), package.ncx_path);
  }
  return entries;
}

// Where the chapters start, placed a document at a time: each entry of the
// contents, and each document without one. With `join`, a document without
// an entry or a heading of its own continues the entry before it (a chapter
// split over files).
class MarkPlacer {
 public:
  MarkPlacer(const std::vector<NavEntry>& entries, bool join) : join_(join) {
    for (const auto& entry : entries) entries_of_.try_emplace(entry.target.path).first->second.push_back(&entry);
  }

  // The marks of `part`, the newest document in the spread.
  void add_part(const Spread& spread, const Part& part) {
    std::vector<Mark> own;
    if (const auto found = entries_of_.find(part.path); found != entries_of_.end()) {
      for (const NavEntry* entry : found->second) {
        std::size_t offset = part.begin;
        if (!entry->target.fragment.empty()) {
          const auto anchor = part.anchors.find(entry->target.fragment);
          if (anchor != part.anchors.end() && anchor->second != kNotFound) offset = anchor->second;
        }
        own.push_back({offset, entry->title, true});
      }
      // A document read twice is read once: its entries go to the first.
      entries_of_.erase(found);
    }
    std::stable_sort(own.begin(), own.end(), [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
    const std::size_t stretch_end = own.empty() ? part.end : own.front().offset;
    const std::string_view stretch = std::string_view(spread.text).substr(part.begin, stretch_end - part.begin);
    if (has_text(stretch)) {
      // Before a document's first entry the chapter of the entry before goes on.
      const bool after_entry = !marks_.empty() && marks_.back().from_entry;
      const bool continues = own.empty() ? join_ && after_entry && first_heading(spread.headings, part.begin, stretch_end) == nullptr
                                         : after_entry;
      if (!continues) marks_.push_back({part.begin, {}, false});
    }
    for (auto& mark : own) marks_.push_back(std::move(mark));
  }

  // How many marks the document at `path` makes without reading it: its
  // entries, when one of them names the document itself (no text comes
  // before it then). None when only its text can tell.
  std::optional<std::size_t> marks_unread(const std::string& path) const {
    const auto found = entries_of_.find(path);
    if (found == entries_of_.end()) return std::nullopt;
    const bool from_start = std::any_of(found->second.begin(), found->second.end(),
                                        [](const NavEntry* entry) { return entry->target.fragment.empty(); });
    if (!from_start) return std::nullopt;
    return found->second.size();
  }
  // Counts those marks for a document left unread: they stand in the list
  // with no place in any text.
  void pass_unread(const std::string& path, std::size_t count) {
    entries_of_.erase(path);
    marks_.insert(marks_.end(), count, Mark{0, {}, true});
  }

  const std::vector<Mark>& marks() const { return marks_; }
  std::vector<Mark> take() { return std::move(marks_); }

 private:
  bool join_;
  std::unordered_map<std::string_view, std::vector<const NavEntry*>> entries_of_;
  std::vector<Mark> marks_;
};

// The document's lines at the end of the spread, as its newest part, with
// the places of the anchors the contents point to (`fragments`, by path).
void add_document(Spread& spread, const std::string& path, std::string bytes,
                  const std::unordered_map<std::string, std::vector<std::string>>& fragments) {
  Part part{path, spread.text.size(), 0, {}};
  if (const auto named = fragments.find(path); named != fragments.end()) {
    for (const auto& fragment : named->second) {
      if (!fragment.empty()) part.anchors.emplace(fragment, kNotFound);
    }
  }
  append_document_lines(decode_document(std::move(bytes)), spread.text, part.anchors, spread.headings);
  part.end = spread.text.size();
  spread.parts.push_back(std::move(part));
}

// The lines at the chapter's start that only repeat its title.
std::size_t skip_title_lines(std::string_view text, std::size_t begin, std::size_t end, const std::string& title) {
  const std::string wanted = squeezed(title);
  if (wanted.empty()) return begin;
  for (int lines = 0; lines < 4 && begin < end; ++lines) {
    std::size_t newline = text.find('\n', begin);
    if (newline == std::string_view::npos || newline > end) newline = end;
    const std::string line = squeezed(text.substr(begin, newline - begin));
    if (line.empty() || wanted.find(line) == std::string::npos) break;
    begin = std::min(newline + 1, end);
  }
  return begin;
}

std::size_t count_lines(std::string_view text) {
  std::size_t count = 0;
  for (const char *at = text.data(), *end = at + text.size();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr; ++at) {
    ++count;
  }
  return count;
}

// Chapter `i` of `marks`, but for its line.
local::Chapter chapter_at(const Spread& spread, const std::vector<Mark>& marks, std::size_t i) {
  const std::string_view text = spread.text;
  const std::size_t from = marks[i].offset;
  const std::size_t to = i + 1 < marks.size() ? marks[i + 1].offset : text.size();
  local::Chapter chapter;
  chapter.title = marks[i].title;
  if (chapter.title.empty()) {
    if (const HeadingSpan* heading = first_heading(spread.headings, from, to)) chapter.title = heading_text(text, *heading);
  }
  if (chapter.title.empty()) chapter.title = "第" + std::to_string(i + 1) + "节";
  chapter.title = local::shorten_units(chapter.title, local::kTitleLength);
  const std::size_t body_from = skip_title_lines(text, from, to, marks[i].title.empty() ? chapter.title : marks[i].title);
  const std::string_view body = local::trim_page_whitespace(text.substr(body_from, to - body_from));
  chapter.begin = body.empty() ? body_from : static_cast<std::size_t>(body.data() - text.data());
  chapter.end = chapter.begin + body.size();
  return chapter;
}

std::vector<local::Chapter> chapters_at(const Spread& spread, const std::vector<Mark>& marks) {
  const std::string_view text = spread.text;
  std::vector<local::Chapter> chapters;
  std::size_t line = 0;
  std::size_t counted_to = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    local::Chapter chapter = chapter_at(spread, marks, i);
    line += count_lines(text.substr(counted_to, marks[i].offset - counted_to));
    counted_to = marks[i].offset;
    chapter.line = line;
    chapters.push_back(std::move(chapter));
  }
  return chapters;
}

std::vector<std::size_t> lines_of(const std::vector<local::Chapter>& chapters) {
  std::vector<std::size_t> lines;
  lines.reserve(chapters.size());
  for (const auto& chapter : chapters) lines.push_back(chapter.line);
  return lines;
}

std::vector<Mark> place_marks(const Spread& spread, const std::vector<NavEntry>& entries, bool join) {
  MarkPlacer placer(entries, join);
  for (const Part& part : spread.parts) placer.add_part(spread, part);
  return placer.take();
}

}  // namespace

// The spine's documents read one after the other: the linear ones, and those
// the contents name. Each document is parsed, turned into lines and let go.
struct EpubReading::State {
  State(const Container& in, bool smart_view) : container(in), smart(smart_view) {}

  // The next document's lines at the end of the text; false when none is left.
  bool read_next() {
    if (next == paths.size()) return false;
    const std::string& path = paths[next++];
    auto bytes = documents->next();
    if (!bytes) {
      // A missing or damaged document leaves the others readable.
      broken |= bytes.error() == kTooLargeOrBroken;
      return true;
    }
    add_document(spread, path, std::move(bytes).value(), fragments);
    return true;
  }

  std::unique_ptr<Container> owned;
  const Container& container;
  bool smart;
  PackageDocument package;
  std::vector<NavEntry> entries;
  std::unordered_map<std::string, std::vector<std::string>> fragments;
  std::vector<std::string> paths;  // the documents to read, in order
  std::vector<std::string> unread;  // those from `next` on, when the rest is wanted
  std::uint64_t expanded = 0;       // what they declare, in all
  std::size_t named = 0;  // entries that name one of them
  std::size_t next = 0;
  bool broken = false;
  bool finished = false;
  bool asked_ahead = false;
  Spread spread;
  std::unique_ptr<ReadAhead> documents;  // `unread`, begun when the rest is wanted
};

EpubReading::EpubReading(std::unique_ptr<State> state) : state_(std::move(state)) {}
EpubReading::~EpubReading() = default;

Result<std::unique_ptr<EpubReading>> EpubReading::start(Container container, bool smart) {
  auto owned = std::make_unique<Container>(std::move(container));
  auto reading = start_in(*owned, smart);
  if (reading) (*reading)->state_->owned = std::move(owned);
  return reading;
}

Result<std::unique_ptr<EpubReading>> EpubReading::start_in(const Container& container, bool smart) {
  auto state = std::make_unique<State>(container, smart);
  auto package = read_package(container);
  if (!package) return fail(package.error());
  if (is_drm_protected(container, *package)) return fail(kEncrypted);
  state->package = std::move(package).value();
  state->entries = read_contents(container, state->package);
  for (const auto& entry : state->entries) state->fragments[entry.target.path].push_back(entry.target.fragment);
  std::unordered_set<std::string> seen;
  for (const auto& item : state->package.spine) {
    if (!item.linear && !state->fragments.contains(item.path)) continue;
    if (!seen.insert(item.path).second) continue;
    state->paths.push_back(item.path);
    state->expanded += container.expanded_size(item.path);
  }
  state->named = static_cast<std::size_t>(std::count_if(state->entries.begin(), state->entries.end(),
                                                        [&](const NavEntry& entry) { return seen.contains(entry.target.path); }));
  // The lines take about what their markup took: room for them at once, in
  // large pages, rather than growing page by page through copies; what a
  // crafted archive declares beyond any novel is not taken on its word.
  constexpr std::uint64_t kMostReserved = std::uint64_t{128} << 20;
  text::reserve_large(state->spread.text, static_cast<std::size_t>(std::min(state->expanded, kMostReserved)));
  return std::unique_ptr<EpubReading>(new EpubReading(std::move(state)));
}

namespace {
// Contents of a few entries (a title page, a licence) are the kind that leave
// the chapters to heading lines: one heading anywhere later would do it.
constexpr std::size_t kFewestEntriesAhead = 3;
}  // namespace

std::optional<ChapterAhead> EpubReading::chapter_ahead(std::size_t index) {
  State& state = *state_;
  // Once only: the rest is read on from where this left off.
  if (state.finished || state.asked_ahead || state.named < kFewestEntriesAhead) return std::nullopt;
  state.asked_ahead = true;
  // Documents no entry names, holding most of the book, are where unnamed
  // heading lines would be (a text converted whole, contents naming volumes).
  std::uint64_t unnamed_bytes = 0;
  for (const auto& path : state.paths) {
    if (!state.fragments.contains(path)) unnamed_bytes += state.container.expanded_size(path);
  }
  if (unnamed_bytes > state.expanded / 2) return std::nullopt;
  // Only the documents that hold the chapter are read, and those before it
  // whose marks only their text tells (a cover, a title page); the rest are
  // counted from the contents. A chapter ends where the next begins. Until a
  // document is passed over, what is read is the book's own beginning: the
  // rest is read on from there.
  MarkPlacer placer(state.entries, state.smart);
  std::uint64_t bytes_read = 0;
  bool passed = false;
  Spread later;
  for (std::size_t at = state.next; at < state.paths.size() && placer.marks().size() < index + 2; ++at) {
    const std::string& path = state.paths[at];
    if (passed && !state.container.has(path)) {
      placer.pass_unread(path, 0);
      continue;
    }
    const auto unread = placer.marks_unread(path);
    if (unread && placer.marks().size() + *unread <= index && state.container.has(path)) {
      placer.pass_unread(path, *unread);
      passed = true;
      continue;
    }
    auto bytes = state.container.read(path);
    if (!passed) state.next = at + 1;
    if (!bytes) {
      if (!passed) state.broken |= bytes.error() == kTooLargeOrBroken;
      continue;
    }
    bytes_read += state.container.expanded_size(path);
    Spread& into = passed ? later : state.spread;
    add_document(into, path, std::move(bytes).value(), state.fragments);
    placer.add_part(into, into.parts.back());
  }
  const Spread& read = passed ? later : state.spread;
  const std::vector<Mark>& marks = placer.marks();
  if (marks.size() < index + 2) return std::nullopt;
  // Heading lines the contents do not name, as many in the rest as in what
  // was read, would make the whole book a text split at its headings.
  std::vector<const std::string*> titles;
  for (const auto& entry : state.entries) titles.push_back(&entry.title);
  const auto named = named_stems(titles);
  std::uint64_t unnamed = count_unnamed_heading_lines(state.spread.text, named);
  if (passed) unnamed += count_unnamed_heading_lines(later.text, named);
  const std::uint64_t expected = unnamed * state.expanded / std::max<std::uint64_t>(bytes_read, 1);
  if (leaves_chapters_to_headings(static_cast<std::size_t>(std::min<std::uint64_t>(expected, SIZE_MAX / 4)), state.named)) {
    return std::nullopt;
  }
  const local::Chapter chapter = chapter_at(read, marks, index);
  ChapterAhead ahead{index, chapter.title, {}};
  if (chapter.end > chapter.begin) {
    ahead.text = read.text.substr(chapter.begin, chapter.end - chapter.begin);
  } else {
    ahead.text = local::kEmptyChapter;
  }
  return ahead;
}

Result<EpubBook> EpubReading::finish(std::string name) {
  State& state = *state_;
  if (state.finished) return fail(kNoText);
  state.finished = true;
  // On from where a chapter ahead left the book's own beginning.
  state.unread.assign(state.paths.begin() + static_cast<std::ptrdiff_t>(state.next), state.paths.end());
  state.documents = std::make_unique<ReadAhead>(state.container, state.unread);
  while (state.read_next()) {
  }
  state.documents.reset();
  Spread& spread = state.spread;
  if (!has_text(spread.text)) return fail(state.broken ? kTooLargeOrBroken : kNoText);
  // Room far beyond the text (markup-heavy documents) is not held for as long as the book is open.
  if (spread.text.capacity() > spread.text.size() + spread.text.size() / 4) spread.text.shrink_to_fit();

  const std::vector<Mark> exact_marks = place_marks(spread, state.entries, false);
  std::vector<const std::string*> named_titles;
  for (const auto& mark : exact_marks) {
    if (mark.from_entry) named_titles.push_back(&mark.title);
  }
  // Heading lines the contents name (in the chapters, or on a contents page) do not count.
  const std::size_t unnamed = count_unnamed_heading_lines(spread.text, named_stems(named_titles));
  if (leaves_chapters_to_headings(unnamed, named_titles.size())) {
    EpubBook book;
    if (state.smart) {
      auto split = local::split_smart_chapters(std::move(spread.text), std::move(name));
      book.book = std::move(split.book);
      book.exact_starts = std::move(split.exact_starts);
    } else {
      book.book = local::split_chapters(std::move(spread.text), std::move(name));
      book.exact_starts = lines_of(book.book.chapters);
    }
    return book;
  }
  EpubBook book;
  auto chapters = chapters_at(spread, exact_marks);
  book.exact_starts = lines_of(chapters);
  if (state.smart) chapters = chapters_at(spread, place_marks(spread, state.entries, true));
  book.book = local::LocalBook{std::move(name), std::move(spread.text), std::move(chapters), true};
  return book;
}

Result<EpubBook> open_epub_book(const std::string& path, bool smart) {
  auto container = Container::open_file(path);
  if (!container) return fail(container.error());
  return read_epub_book(*container, text::file_name_of(path), smart);
}

Result<EpubBook> read_epub_book(const Container& container, std::string name, bool smart) {
  auto reading = EpubReading::start_in(container, smart);
  if (!reading) return fail(reading.error());
  return (*reading)->finish(std::move(name));
}

}  // namespace sornel::epub
