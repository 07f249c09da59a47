/*
 * Gathers a book for export without reading any chapter text. The book's row gives its title,
 * catalog address and view. The stored catalog, tried in the book's view first, gives the chapter
 * order, and each entry is looked up to learn which view holds it. Without a usable catalog, the
 * chapters kept for the book are listed in the order they were inserted.
 */
#include "library/export_book.h"

#include "library/chapter_store.h"

namespace sornel::library {

namespace {

// Whether the chapter is kept in the book's view, else in the other one; where.
Result<std::optional<bool>> stored_view(Database& reader, const std::string& url, bool smart) {
  auto select = reader.cached("SELECT 1 FROM chapters WHERE url = ?1 AND smart = ?2");
  if (!select) return fail(select.error());
  // Tries the book's view and then the other one; the first view with a row wins, and when neither
  // has one the result is an empty optional.
  for (const bool view : {smart, !smart}) {
    (*select)->bind(1, url).bind(2, view ? 1 : 0);
    auto row = (*select)->step();
    (*select)->reset();
    if (!row) return fail(row.error());
    if (*row) return std::optional<bool>(view);
  }
  return std::optional<bool>();
}

Result<Done> locate(Database& reader, ExportChapter& chapter, bool smart) {
  auto view = stored_view(reader, chapter.url, smart);
  if (!view) return fail(view.error());
  chapter.stored = view->has_value();
  // A chapter found in neither view keeps the book's view and is marked not stored.
  chapter.smart = view->value_or(smart);
  return Done{};
}

}  // namespace

std::optional<std::string> stored_text(Database& reader, const ExportChapter& chapter) {
  auto record = read_chapter(reader, chapter.url, chapter.smart);
  // A read failure, a missing record and a non-string text all give nothing, so the exporter
  // treats each one as a chapter it cannot write.
  if (!record || !*record) return std::nullopt;
  auto& text = (**record)["text"];
  if (!text.is_string()) return std::nullopt;
  return std::move(text.get_ref<std::string&>());
}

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
    // The loop stops once a view has given a catalog; when there is no catalog address, neither
    // view is read.
    if (catalog || catalog_url.empty()) break;
    auto read = read_catalog(reader, catalog_url, view);
    if (!read) return fail(read.error());
    catalog = std::move(read).value();
  }
  // An empty chapter list counts as no catalog and falls through to the stored chapters; entries
  // without a string url and title are skipped.
  if (catalog && (*catalog)["chapters"].is_array() && !(*catalog)["chapters"].empty()) {
    for (const auto& entry : (*catalog)["chapters"]) {
      if (!entry.is_object() || !entry["url"].is_string() || !entry["title"].is_string()) continue;
      ExportChapter chapter{entry["title"].get<std::string>(), entry["url"].get<std::string>(), smart, false};
      if (auto located = locate(reader, chapter, smart); !located) return fail(located.error());
      book.chapters.push_back(std::move(chapter));
    }
    return book;
  }
  // No catalog: the chapters kept, in the order they were first stored.
  auto kept = reader.cached("SELECT url, smart, title FROM chapters WHERE book_id = ?1 ORDER BY id");
  if (!kept) return fail(kept.error());
  (*kept)->bind(1, id);
  for (;;) {
    auto next = (*kept)->step();
    if (!next) return fail(next.error());
    if (!*next) break;
    // These rows come only from storage, so each one is stored, in the view its own row was kept
    // under.
    book.chapters.push_back(ExportChapter{(*kept)->text(2), (*kept)->text(0), (*kept)->integer(1) != 0, true});
  }
  (*kept)->reset();
  return book;
}

}  // namespace sornel::library
