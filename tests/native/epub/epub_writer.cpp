/*
 * Builds small EPUB archives for tests. The constructor seeds the entry list with a mimetype and a
 * container.xml, and add appends further entries in call order. write turns that list into a zip
 * file under the test temporary folder through libzip, storing the mimetype uncompressed, and
 * bytes reads that file back whole. package_document, xhtml and nav_document assemble OPF, content
 * and navigation markup as plain strings, and volumes_then_headings combines them into one fixed
 * book.
 */
#include "epub_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sornel::epub::testing {

EpubWriter::EpubWriter(std::string mimetype, bool container) {
  // An empty mimetype leaves that entry out altogether, so a test can build an archive without it.
  if (!mimetype.empty()) entries_.emplace_back("mimetype", std::move(mimetype));
  if (container) {
    // The container names OEBPS/content.opf, so a book built with the default constructor needs
    // its package document added under exactly that name.
    entries_.emplace_back("META-INF/container.xml",
                          "<?xml version=\"1.0\"?><container version=\"1.0\" "
                          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                          "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>");
  }
}

// Entries keep the order of calls. Names are not checked here, so a repeated name reaches
// zip_file_add in write and is reported by the check there.
EpubWriter& EpubWriter::add(std::string name, std::string content) {
  entries_.emplace_back(std::move(name), std::move(content));
  return *this;
}

std::string EpubWriter::write(const std::string& file_name) const {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "epub-tests";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / file_name).string();
  // Removing the old file first, together with ZIP_TRUNCATE, keeps entries from an earlier archive
  // of the same name out of this one.
  std::filesystem::remove(path);
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  // EXPECT_NE has already marked the test failed, and the returned path then points at no archive.
  if (archive == nullptr) return path;
  for (const auto& [name, content] : entries_) {
    // With freep 0 libzip does not take ownership of the buffer, and the data is read at
    // zip_close, so entries_ must stay alive and unchanged until then; write only reads it.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name;
    // EPUB expects the mimetype entry stored rather than deflated.
    if (name == "mimetype") zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // libzip writes the archive at close, so file and entry errors surface here.
  EXPECT_EQ(zip_close(archive), 0);
  return path;
}

std::string EpubWriter::bytes() const {
  // Every call goes through the same bytes.epub, overwriting the file left by any earlier call.
  const std::string path = write("bytes.epub");
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string package_document(const std::vector<Item>& items, const std::vector<std::string>& spine,
                             const std::string& toc) {
  std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>书</dc:title></metadata><manifest>";
  for (const auto& item : items) {
    opf += "<item id=\"" + item.id + "\" href=\"" + item.href + "\" media-type=\"" + item.media_type + "\"";
    if (!item.properties.empty()) opf += " properties=\"" + item.properties + "\"";
    opf += "/>";
  }
  // With an empty toc the spine gets no toc attribute at all.
  opf += "</manifest><spine" + (toc.empty() ? std::string() : " toc=\"" + toc + "\"") + ">";
  // A leading '!' marks a non-linear entry: "!c" becomes <itemref idref="c" linear="no"/>, while
  // "c" gives a plain itemref.
  for (const auto& id : spine) opf += id.starts_with('!') ? "<itemref idref=\"" + id.substr(1) + "\" linear=\"no\"/>"
                                                          : "<itemref idref=\"" + id + "\"/>";
  opf += "</spine></package>";
  return opf;
}

// The declaration is written first; an empty one yields a document with no XML declaration.
std::string xhtml(const std::string& body, const std::string& declaration) {
  return declaration +
         "\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title/>"
         "<style>p { color: red }</style></head><body>" +
         body + "</body></html>";
}

std::string nav_document(const std::string& list, const std::string& more) {
  return xhtml("<nav epub:type=\"toc\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><h1>目录</h1><ol>" + list +
               "</ol></nav>" + more);
}

EpubWriter volumes_then_headings() {
  std::string later;
  for (int i = 1; i <= 10; ++i) later += "<p>第" + std::to_string(i) + "章 后</p><p>　　后文" + std::to_string(i) + "。</p>";
  EpubWriter writer;
  // nav appears in the manifest but not in the spine, which lists only t, p, v1 and v2.
  writer
      .add("OEBPS/content.opf",
           package_document({{"nav", "nav.xhtml", "application/xhtml+xml", "nav"}, {"t", "t.xhtml"}, {"p", "p.xhtml"},
                             {"v1", "v1.xhtml"}, {"v2", "v2.xhtml"}},
                            {"t", "p", "v1", "v2"}))
      .add("OEBPS/nav.xhtml", nav_document("<li><a href=\"t.xhtml\">书名页</a></li><li><a href=\"p.xhtml\">序</a></li>"
                                           "<li><a href=\"v1.xhtml\">上卷</a></li><li><a href=\"v2.xhtml\">下卷</a></li>"))
      .add("OEBPS/t.xhtml", xhtml("<p>书名</p>"))
      .add("OEBPS/p.xhtml", xhtml("<p>序文。</p>"))
      .add("OEBPS/v1.xhtml", xhtml("<p>上卷的话。</p>"))
      .add("OEBPS/v2.xhtml", xhtml(later));
  return writer;
}

}  // namespace sornel::epub::testing
