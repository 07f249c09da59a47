#include <cerrno>
#include <cstdio>
#include <cstring>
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

Result<Done> export_txt(const ExportBook& book, const std::string& path) {
  std::size_t size = book.title.size() + 2;
  for (const auto& chapter : book.chapters) size += chapter.title.size() + 32 + (chapter.text ? chapter.text->size() : 0);
  std::string out;
  out.reserve(size + size / 64);
  out += one_line(book.title);
  out += "\n\n";
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    const auto& chapter = book.chapters[i];
    if (!chapter.text) continue;
    out += heading_line(i, chapter.title);
    out += '\n';
    std::string_view text = *chapter.text;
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
  // Written beside and renamed: a failed export leaves no half file under the chosen name.
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (file == nullptr) return fail(std::string("无法写入文件：") + std::strerror(errno));
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  const int saved = errno;
  if (std::fclose(file) != 0 || !written) {
    std::remove(part.c_str());
    return fail(std::string("无法写入文件：") + std::strerror(written ? errno : saved));
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(part.c_str());
    return fail(std::string("无法写入文件：") + std::strerror(error));
  }
  return Done{};
}

}  // namespace sornel::library
