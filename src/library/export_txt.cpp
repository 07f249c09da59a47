#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "library/export_book.h"
#include "local/local_book.h"

namespace sornel::library {

namespace {

// A title on one line: breaks, and the separators the split refuses inside a heading, become blanks.
std::string one_line(std::string_view title) {
  std::string line;
  for (std::size_t at = 0; at < title.size(); ++at) {
    const char c = title[at];
    if (c == '\n' || c == '\r' || c == '\t') {
      line += ' ';
    } else if (title.substr(at, 3) == "\u2028" || title.substr(at, 3) == "\u2029") {
      line += ' ';
      at += 2;
    } else {
      line += c;
    }
  }
  const auto first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// A line of text that would read as a heading gets a zero-width space in
// front: the split then keeps it inside its chapter.
constexpr std::string_view kHeadingGuard = "\u200B";

}  // namespace

std::string heading_line(std::size_t index, const std::string& title) {
  const std::string line = one_line(title);
  if (!line.empty() && local::is_chapter_heading(line)) return line;
  std::string heading = "第" + std::to_string(index + 1) + "章";
  if (!line.empty()) heading += " " + line;
  return heading;
}

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// One chapter: its heading line, then its lines, each guarded when it would read as a heading.
void append_chapter(std::string& out, std::size_t index, const std::string& title, std::string_view text) {
  out += heading_line(index, title);
  out += '\n';
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    if (local::is_chapter_heading(line)) out += kHeadingGuard;
    out += line;
    out += '\n';
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  out += '\n';
}

std::string write_error(int error) { return std::string("无法写入文件：") + std::strerror(error); }

}  // namespace

Result<Done> export_txt(ExportBook& book, const ChapterText& text, const std::string& path) {
  // Written beside and renamed: a failed export leaves no half file under the chosen name.
  const std::string part = path + ".part";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(part.c_str(), "wb"));
  if (!file) return fail(write_error(errno));
  std::string out = one_line(book.title) + "\n\n";
  bool written = true;
  for (std::size_t i = 0; written && i < book.chapters.size(); ++i) {
    auto& chapter = book.chapters[i];
    if (!chapter.stored) continue;
    const auto body = text(chapter);
    if (!body) {
      chapter.stored = false;
      continue;
    }
    append_chapter(out, i, chapter.title, *body);
    written = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
    out.clear();
  }
  if (written && !out.empty()) written = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
  const int saved = errno;
  if (std::fclose(file.release()) != 0 || !written) {
    const int error = written ? errno : saved;
    std::remove(part.c_str());
    return fail(write_error(error));
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(part.c_str());
    return fail(write_error(error));
  }
  return Done{};
}

}  // namespace sornel::library
