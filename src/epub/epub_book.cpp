#include "epub/epub_book.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The heading lines (by the local heading rule) that no entry of the
// contents names.
std::size_t count_unnamed_heading_lines(std::string_view text, const std::vector<Mark>& marks) {
  std::unordered_set<std::string> named;
  for (const auto& mark : marks) {
    if (mark.from_entry) named.insert(heading_stem(mark.title));
  }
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

// The spine's documents one after the other: the linear ones, and those the
// contents name. Each document is parsed, turned into lines and let go.
Result<Spread> spread_spine(const Container& container, const PackageDocument& package,
                            const std::vector<NavEntry>& entries) {
  std::unordered_map<std::string, std::vector<std::string>> fragments;
  for (const auto& entry : entries) fragments[entry.target.path].push_back(entry.target.fragment);
  Spread spread;
  std::unordered_set<std::string> seen;
  std::vector<const SpineItem*> read;
  std::uint64_t expanded = 0;
  for (const auto& item : package.spine) {
    if (!item.linear && !fragments.contains(item.path)) continue;
    if (!seen.insert(item.path).second) continue;
    read.push_back(&item);
    expanded += container.expanded_size(item.path);
  }
  // The lines take about what their markup took: room for them at once, in
  // large pages, rather than growing page by page through copies; what a
  // crafted archive declares beyond any novel is not taken on its word.
  constexpr std::uint64_t kMostReserved = std::uint64_t{128} << 20;
  text::reserve_large(spread.text, static_cast<std::size_t>(std::min(expanded, kMostReserved)));
  std::vector<std::string> paths;
  paths.reserve(read.size());
  for (const SpineItem* item : read) paths.push_back(item->path);
  ReadAhead documents(container, paths);
  bool broken = false;
  for (const SpineItem* spine_item : read) {
    const SpineItem& item = *spine_item;
    const auto named = fragments.find(item.path);
    auto bytes = documents.next();
    if (!bytes) {
      // A missing or damaged document leaves the others readable.
      broken |= bytes.error() == kTooLargeOrBroken;
      continue;
    }
    Part part{item.path, spread.text.size(), 0, {}};
    if (named != fragments.end()) {
      for (const auto& fragment : named->second) {
        if (!fragment.empty()) part.anchors.emplace(fragment, kNotFound);
      }
    }
    append_document_lines(decode_document(std::move(bytes).value()), spread.text, part.anchors, spread.headings);
    part.end = spread.text.size();
    spread.parts.push_back(std::move(part));
  }
  if (!has_text(spread.text)) return fail(broken ? kTooLargeOrBroken : kNoText);
  // Room far beyond the text (markup-heavy documents) is not held for as long as the book is open.
  if (spread.text.capacity() > spread.text.size() + spread.text.size() / 4) spread.text.shrink_to_fit();
  return spread;
}

// Where the chapters start: each entry of the contents, and each document
// without one. With `join`, a document without an entry or a heading of its
// own continues the entry before it (a chapter split over files).
std::vector<Mark> place_marks(const Spread& spread, const std::vector<NavEntry>& entries, bool join) {
  std::unordered_map<std::string_view, std::size_t> part_of;
  for (std::size_t i = 0; i < spread.parts.size(); ++i) part_of.emplace(spread.parts[i].path, i);
  std::vector<std::vector<Mark>> in_part(spread.parts.size());
  for (const auto& entry : entries) {
    const auto found = part_of.find(entry.target.path);
    if (found == part_of.end()) continue;
    const Part& part = spread.parts[found->second];
    std::size_t offset = part.begin;
    if (!entry.target.fragment.empty()) {
      const auto anchor = part.anchors.find(entry.target.fragment);
      if (anchor != part.anchors.end() && anchor->second != kNotFound) offset = anchor->second;
    }
    in_part[found->second].push_back({offset, entry.title, true});
  }
  std::vector<Mark> marks;
  for (std::size_t i = 0; i < spread.parts.size(); ++i) {
    const Part& part = spread.parts[i];
    auto& own = in_part[i];
    std::stable_sort(own.begin(), own.end(), [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
    const std::size_t stretch_end = own.empty() ? part.end : own.front().offset;
    const std::string_view stretch = std::string_view(spread.text).substr(part.begin, stretch_end - part.begin);
    if (has_text(stretch)) {
      // Before a document's first entry the chapter of the entry before goes on.
      const bool after_entry = !marks.empty() && marks.back().from_entry;
      const bool continues = own.empty() ? join && after_entry && first_heading(spread.headings, part.begin, stretch_end) == nullptr
                                         : after_entry;
      if (!continues) marks.push_back({part.begin, {}, false});
    }
    for (auto& mark : own) marks.push_back(std::move(mark));
  }
  return marks;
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

std::vector<local::Chapter> chapters_at(const Spread& spread, const std::vector<Mark>& marks) {
  const std::string_view text = spread.text;
  std::vector<local::Chapter> chapters;
  std::size_t line = 0;
  std::size_t counted_to = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const std::size_t from = marks[i].offset;
    const std::size_t to = i + 1 < marks.size() ? marks[i + 1].offset : text.size();
    local::Chapter chapter;
    chapter.title = marks[i].title;
    if (chapter.title.empty()) {
      if (const HeadingSpan* heading = first_heading(spread.headings, from, to)) chapter.title = heading_text(text, *heading);
    }
    if (chapter.title.empty()) chapter.title = "第" + std::to_string(i + 1) + "节";
    chapter.title = local::shorten_units(chapter.title, local::kTitleLength);
    line += count_lines(text.substr(counted_to, from - counted_to));
    counted_to = from;
    chapter.line = line;
    const std::size_t body_from = skip_title_lines(text, from, to, marks[i].title.empty() ? chapter.title : marks[i].title);
    const std::string_view body = local::trim_page_whitespace(text.substr(body_from, to - body_from));
    chapter.begin = body.empty() ? body_from : static_cast<std::size_t>(body.data() - text.data());
    chapter.end = chapter.begin + body.size();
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

}  // namespace

Result<EpubBook> open_epub_book(const std::string& path, bool smart) {
  auto container = Container::open_file(path);
  if (!container) return fail(container.error());
  return read_epub_book(*container, text::file_name_of(path), smart);
}

Result<EpubBook> read_epub_book(const Container& container, std::string name, bool smart) {
  auto package = read_package(container);
  if (!package) return fail(package.error());
  if (is_drm_protected(container, *package)) return fail(kEncrypted);
  const std::vector<NavEntry> entries = read_contents(container, *package);
  auto spread = spread_spine(container, *package, entries);
  if (!spread) return fail(spread.error());

  const std::vector<Mark> exact_marks = place_marks(*spread, entries, false);
  const auto named = static_cast<std::size_t>(
      std::count_if(exact_marks.begin(), exact_marks.end(), [](const Mark& mark) { return mark.from_entry; }));
  // Contents that name only a licence or a title page, or only the volumes,
  // leave the chapters to the heading lines, as in a text file. Heading lines
  // the contents name (in the chapters, or on a contents page) do not count.
  const std::size_t unnamed = count_unnamed_heading_lines(spread->text, exact_marks);
  if (unnamed > 0 && unnamed > 2 * named) {
    EpubBook book;
    if (smart) {
      auto split = local::split_smart_chapters(std::move(spread->text), std::move(name));
      book.book = std::move(split.book);
      book.exact_starts = std::move(split.exact_starts);
    } else {
      book.book = local::split_chapters(std::move(spread->text), std::move(name));
      book.exact_starts = lines_of(book.book.chapters);
    }
    return book;
  }
  EpubBook book;
  auto chapters = chapters_at(*spread, exact_marks);
  book.exact_starts = lines_of(chapters);
  if (smart) chapters = chapters_at(*spread, place_marks(*spread, entries, true));
  book.book = local::LocalBook{std::move(name), std::move(spread->text), std::move(chapters), true};
  return book;
}

}  // namespace sornel::epub
