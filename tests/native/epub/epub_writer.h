#pragma once
// Test EPUBs made on the spot with libzip: entries in the order added, the
// mimetype stored, the rest deflated.
#include <string>
#include <utility>
#include <vector>

namespace sornel::epub::testing {

class EpubWriter {
 public:
  // Starts with the mimetype entry (unless `mimetype` is empty) and a
  // container.xml naming OEBPS/content.opf (unless `container` is false).
  explicit EpubWriter(std::string mimetype = "application/epub+zip", bool container = true);
  EpubWriter& add(std::string name, std::string content);
  // The archive's bytes.
  std::string bytes() const;
  // Writes the archive to a fresh file in the test's temporary folder; its path.
  std::string write(const std::string& file_name) const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

// A package document with one manifest item per (id, href, media-type,
// properties) and the given spine (ids); `toc` names the NCX on the spine.
struct Item {
  Item(std::string id, std::string href, std::string media_type = "application/xhtml+xml", std::string properties = "")
      : id(std::move(id)), href(std::move(href)), media_type(std::move(media_type)), properties(std::move(properties)) {}
  std::string id;
  std::string href;
  std::string media_type;
  std::string properties;
};
std::string package_document(const std::vector<Item>& items, const std::vector<std::string>& spine,
                             const std::string& toc = "");

// An XHTML document with the given body.
std::string xhtml(const std::string& body, const std::string& declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// An EPUB 3 navigation document whose contents are `list` (<li> elements),
// followed by `more`.
std::string nav_document(const std::string& list, const std::string& more = "");

// A book whose contents name a title page, a preface and two volumes, while
// its chapters are ten heading lines in the last volume alone: only the
// whole book shows the heading lines outnumber the contents.
EpubWriter volumes_then_headings();

}  // namespace sornel::epub::testing
