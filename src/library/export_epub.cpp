/*
 * Writes an EPUB 3 archive with libzip. The entries are the media type, the container file, an OPF
 * package with its manifest and spine, a navigation document, and one XHTML file for each stored
 * chapter. The package, navigation and container are built in memory first. Chapter documents come
 * from a callback source that libzip reads during zip_close, so each chapter's text is fetched,
 * turned into XHTML and freed one at a time. On any failure before the close, the archive is
 * discarded.
 */
#include <zip.h>

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "library/export_book.h"

namespace sornel::library {

namespace {

struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Text for XML: the five specials escaped, characters XML 1.0 forbids dropped.
std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Other control bytes below 0x20 are dropped; tab, newline and carriage return are kept.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not characters in XML.
        if (c == 0xEF && text.substr(at + 1, 1) == "\xBF" && at + 2 < text.size() &&
            (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE) {
          at += 2;
          break;
        }
        out += static_cast<char>(c);
    }
  }
  return out;
}

std::string chapter_document(const std::string& title, const std::string& text) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"zh\" lang=\"zh\">\n<head><meta charset=\"UTF-8\"/><title>" +
      xml_text(title) + "</title></head>\n<body>\n<h2>" + xml_text(title) + "</h2>\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    if (!line.empty()) out += "<p>" + xml_text(line) + "</p>\n";
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return out + "</body>\n</html>\n";
}

std::string file_name(std::size_t n) {
  char name[32];
  // Five digits keep the names in order, so 7 becomes c00007.xhtml; past 99999 the names grow
  // longer but stay unique.
  std::snprintf(name, sizeof name, "c%05zu.xhtml", n);
  return name;
}

std::string new_uuid() {
  std::random_device device;
  std::uniform_int_distribution<int> nibble(0, 15);
  std::string uuid;
  const char* hex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) {
    // Dashes before digits 8, 12, 16 and 20 give the 8-4-4-4-12 layout.
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
    int value = nibble(device);
    if (i == 12) value = 4;                 // version 4
    // The top two bits of this digit become 10, so it is one of 8, 9, a or b.
    if (i == 16) value = 8 | (value & 3);   // RFC 4122 variant
    uuid += hex[value];
  }
  return uuid;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

namespace {

// A chapter's document made when the archive reads it and dropped when it is
// done with it: libzip reads the entries one after another at zip_close.
struct LazyChapter {
  // Both pointers point into export_epub's book and caller, and they must outlive zip_close, which
  // is when the source is read.
  const ExportChapter* chapter;
  std::string title;
  const ChapterText* text;
  std::string document;
  std::size_t offset = 0;
  zip_error_t error{};
};

zip_int64_t lazy_chapter(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* lazy = static_cast<LazyChapter*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: {
      // A chapter whose text cannot be read still gets a document holding only its title.
      const auto body = (*lazy->text)(*lazy->chapter);
      lazy->document = chapter_document(lazy->title, body ? *body : std::string());
      lazy->offset = 0;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      // Past the end of the document this yields 0, which libzip takes as the end of the data.
      const std::size_t n = std::min<std::size_t>(length, lazy->document.size() - lazy->offset);
      std::memcpy(data, lazy->document.data() + lazy->offset, n);
      lazy->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      // Swapping with an empty string frees the capacity, which clear would keep, so only the open
      // chapter's document is held.
      std::string().swap(lazy->document);
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      // No size or other field is marked valid, so libzip learns the length by reading.
      zip_stat_init(stat);
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&lazy->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&lazy->error);
      // The source owns its state. FREE arrives when the source is released, including when
      // add_source frees it after zip_file_add fails.
      delete lazy;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&lazy->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

Result<Done> export_epub(ExportBook& book, const ChapterText& text, const std::string& path) {
  struct Entry {
    std::string file;
    std::string title;
    const ExportChapter* chapter;
  };
  std::vector<Entry> chapters;
  for (std::size_t i = 0; i < book.chapters.size(); ++i) {
    const auto& chapter = book.chapters[i];
    if (!chapter.stored) continue;
    // Only an empty title is replaced, using the book's index: an untitled fifth chapter becomes
    // 第5章. Files are numbered among the included chapters only, so skipped chapters leave no gaps.
    const std::string title = chapter.title.empty() ? heading_line(i, chapter.title) : chapter.title;
    chapters.push_back(Entry{file_name(chapters.size() + 1), title, &chapter});
  }
  if (chapters.empty()) return fail("这本书还没有保存任何章节。");
  const std::string title = xml_text(book.title.empty() ? "未命名" : book.title);

  std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"book-id\" xml:lang=\"zh\">\n"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:identifier id=\"book-id\">urn:uuid:" + new_uuid() + "</dc:identifier>\n"
      "<dc:title>" + title + "</dc:title>\n<dc:language>zh</dc:language>\n"
      "<meta property=\"dcterms:modified\">" + utc_now() + "</meta>\n</metadata>\n<manifest>\n"
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
  std::string spine = "<spine>\n";
  std::string nav =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"zh\" "
      "lang=\"zh\">\n<head><meta charset=\"UTF-8\"/><title>" + title + "</title></head>\n<body>\n"
      "<nav epub:type=\"toc\" id=\"toc\"><h1>" + title + "</h1>\n<ol>\n";
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const std::string id = "c" + std::to_string(i + 1);
    opf += "<item id=\"" + id + "\" href=\"" + chapters[i].file + "\" media-type=\"application/xhtml+xml\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
    nav += "<li><a href=\"" + chapters[i].file + "\">" + xml_text(chapters[i].title) + "</a></li>\n";
  }
  opf += "</manifest>\n" + spine + "</spine>\n</package>\n";
  nav += "</ol></nav>\n</body>\n</html>\n";
  const std::string container =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
      "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
      "</rootfiles>\n</container>\n";
  static const std::string kMimetype = "application/epub+zip";

  int error = 0;
  // ZIP_TRUNCATE starts from an empty archive even when the file exists. ZipDeleter discards the
  // archive without writing on every early return.
  std::unique_ptr<zip_t, ZipDeleter> archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_error_t detail;
    zip_error_init_with_code(&detail, error);
    std::string message = std::string("无法写入文件：") + zip_error_strerror(&detail);
    zip_error_fini(&detail);
    return fail(message);
  }
  auto add_source = [&](const char* name, zip_source_t* source, bool store) -> bool {
    if (source == nullptr) return false;
    // zip_file_add takes the source only when it succeeds; after a failure, the source is still
    // this code's to free.
    const zip_int64_t index = zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    return zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                    store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0;
  };
  auto add = [&](const char* name, const std::string& data, bool store) {
    // libzip neither copies nor frees this buffer, so each string must live until zip_close. All
    // four do, as locals and a static of this function.
    return add_source(name, zip_source_buffer(archive.get(), data.data(), data.size(), 0), store);
  };
  // The container's first entry is the media type, stored uncompressed.
  bool ok = add("mimetype", kMimetype, true) && add("META-INF/container.xml", container, false) &&
            add("OEBPS/content.opf", opf, false) && add("OEBPS/nav.xhtml", nav, false);
  for (std::size_t i = 0; ok && i < chapters.size(); ++i) {
    auto* lazy = new LazyChapter{chapters[i].chapter, chapters[i].title, &text, {}, 0, {}};
    zip_error_init(&lazy->error);
    zip_source_t* source = zip_source_function(archive.get(), lazy_chapter, lazy);
    // No source was made to own the state, so it is freed here; add_source then returns false for
    // the null source and the loop ends.
    if (source == nullptr) {
      zip_error_fini(&lazy->error);
      delete lazy;
    }
    ok = add_source(("OEBPS/" + chapters[i].file).c_str(), source, false);
  }
  if (!ok) return fail(std::string("无法写入文件：") + zip_strerror(archive.get()));
  // Each chapter's text is read here, entry by entry, through lazy_chapter.
  if (zip_close(archive.get()) != 0) return fail(std::string("无法写入文件：") + zip_strerror(archive.get()));
  // A successful zip_close frees the archive, so the pointer is released rather than discarded.
  archive.release();
  return Done{};
}

}  // namespace sornel::library
