#include "library/export_book.h"

#include "library/chapter_store.h"

namespace sornel::library {

namespace {

std::optional<std::string> stored_text(Database& reader, const std::string& url, bool smart) {
  for (const bool view : {smart, !smart}) {
    auto record = read_chapter(reader, url, view);
    if (record && *record) {
      auto& text = (**record)["text"];
      if (text.is_string()) return std::move(text.get_ref<std::string&>());
    }
  }
  return std::nullopt;
}

}  // namespace

Result<ExportBook> gather_export(Database& reader, const std::string& key) {
  auto select = reader.cached("SELECT id, title, catalog_url, smart FROM books WHERE key = ?1");
  if (!select) return fail(select.error());
  (*select)->bind(1, key);
  auto row = (*select)->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(kNoSuchBook);
  const std::int64_t id = (*select)->integer(0);
  ExportBook book{key, (*select)->text(1), {}};
  const std::string catalog_url = (*select)->text(2);
  const bool smart = (*select)->integer(3) != 0;
  (*select)->reset();

  std::optional<Json> catalog;
  for (const bool view : {smart, !smart}) {
    if (catalog || catalog_url.empty()) break;
    auto read = read_catalog(reader, catalog_url, view);
    if (!read) return fail(read.error());
    catalog = std::move(read).value();
  }
  if (catalog && (*catalog)["chapters"].is_array() && !(*catalog)["chapters"].empty()) {
    for (const auto& entry : (*catalog)["chapters"]) {
      if (!entry.is_object() || !entry["url"].is_string() || !entry["title"].is_string()) continue;
      book.chapters.push_back(
          ExportChapter{entry["title"].get<std::string>(), stored_text(reader, entry["url"].get<std::string>(), smart)});
    }
    return book;
  }
  // No catalog: the chapters kept, in the order they were first stored.
  auto kept = reader.cached("SELECT url, smart, title FROM chapters WHERE book_id = ?1 ORDER BY id");
  if (!kept) return fail(kept.error());
  (*kept)->bind(1, id);
  std::vector<std::pair<std::string, bool>> urls;
  for (;;) {
    auto next = (*kept)->step();
    if (!next) return fail(next.error());
    if (!*next) break;
    urls.emplace_back((*kept)->text(0), (*kept)->integer(1) != 0);
    book.chapters.push_back(ExportChapter{(*kept)->text(2), std::nullopt});
  }
  (*kept)->reset();
  for (std::size_t i = 0; i < urls.size(); ++i) book.chapters[i].text = stored_text(reader, urls[i].first, urls[i].second);
  return book;
}

}  // namespace sornel::library
