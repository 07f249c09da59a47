#include "app/commands.h"

#include <algorithm>
#include <optional>

#include "autohide/commands.h"

#include "app/chapter_list.h"
#include "epub/epub_book.h"
#include "local/book_search.h"
#include "local/chapter_rule.h"
#include "local/local_book.h"
#include "local/smart_split.h"
#include "text/page_path.h"
#include "text/text_file.h"
#include "web/fetch.h"
#include "web/smart/multi_page.h"
#include "web/smart/smart_catalog.h"

namespace sornel::app {

using shell::ArgType;
using shell::CallContext;
using shell::Json;
using shell::RunsOn;

namespace {

// The text an open sends with its answer is kept in this slot of its window.
constexpr const char* kOpenSlot = "open_local_book";

// The optional "smart" argument: the smart reading when true; absent, null or false is the exact one.
bool wants_smart(const Json& args) { return args.contains("smart") && args["smart"].is_boolean() && args["smart"].get<bool>(); }

Result<Json> fetch_page(const Json& args) {
  if (wants_smart(args)) {
    auto page = web::smart::fetch_page_smart(args["url"].get<std::string>());
    if (!page) return fail(page.error());
    return web::smart::to_json(*page);
  }
  auto page = web::fetch_page(args["url"].get<std::string>());
  if (!page) return fail(page.error());
  return web::to_json(*page);
}

Result<Json> fetch_catalog(const Json& args) {
  if (wants_smart(args)) {
    auto catalog = web::smart::fetch_catalog_smart(args["url"].get<std::string>());
    if (!catalog) return fail(catalog.error());
    return web::to_json(*catalog);
  }
  auto catalog = web::fetch_catalog(args["url"].get<std::string>());
  if (!catalog) return fail(catalog.error());
  return web::to_json(*catalog);
}

// The answer goes to the page unchanged; a copy stays with the window for a
// while, for the library to keep once the page has drawn it.
Result<Json> held(Result<Json> answer, library::AnswerKind kind, const Json& args, const CallContext& context,
                  AppState& state) {
  if (answer) {
    state.held_answers.hold(context.window_label, kind, args["url"].get<std::string>(), wants_smart(args), *answer);
  }
  return answer;
}

std::string optional_text(const Json& args, const char* name) {
  return args.contains(name) && args[name].is_string() ? args[name].get<std::string>() : std::string();
}

Json stored_or_null(Result<std::optional<Json>>& stored) {
  if (!*stored) return Json(nullptr);
  return std::move(**stored);
}

void register_library_commands(shell::CommandTable& table, AppState& state) {
  const std::vector<shell::ArgSpec> url_and_view = {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}};
  table.add({"library_page", url_and_view, RunsOn::WorkerPool, [&state](const Json& args, const CallContext&) -> Result<Json> {
               auto stored = state.library.get().page(args["url"].get<std::string>(), wants_smart(args));
               if (!stored) return fail(stored.error());
               return stored_or_null(stored);
             }});
  table.add({"library_catalog", url_and_view, RunsOn::WorkerPool,
             [&state](const Json& args, const CallContext&) -> Result<Json> {
               auto stored = state.library.get().catalog(args["url"].get<std::string>(), wants_smart(args));
               if (!stored) return fail(stored.error());
               return stored_or_null(stored);
             }});
  table.add({"library_keep_page",
             {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}, {"book", ArgType::Text},
              {"bookTitle", ArgType::Text, true}},
             RunsOn::WorkerPool,
             [&state](const Json& args, const CallContext& context) -> Result<Json> {
               const std::string url = args["url"].get<std::string>();
               auto answer = state.held_answers.take(context.window_label, library::AnswerKind::page, url, wants_smart(args));
               if (!answer) return Json{{"kept", false}};
               auto kept = state.library.get().keep_page(url, wants_smart(args), args["book"].get<std::string>(),
                                                         optional_text(args, "bookTitle"), *answer);
               if (!kept) return fail(kept.error());
               return Json{{"kept", *kept}};
             }});
  table.add({"library_keep_catalog",
             {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}, {"book", ArgType::Text, true},
              {"bookTitle", ArgType::Text, true}},
             RunsOn::WorkerPool,
             [&state](const Json& args, const CallContext& context) -> Result<Json> {
               const std::string url = args["url"].get<std::string>();
               auto answer =
                   state.held_answers.take(context.window_label, library::AnswerKind::catalog, url, wants_smart(args));
               if (!answer) return Json{{"kept", false}, {"changed", false}};
               auto changed = state.library.get().keep_catalog(url, wants_smart(args), optional_text(args, "book"),
                                                               optional_text(args, "bookTitle"), *answer);
               if (!changed) return fail(changed.error());
               return Json{{"kept", true}, {"changed", *changed}};
             }});
  table.add({"library_cache_book",
             {{"book", ArgType::Text}, {"catalogUrl", ArgType::Text}, {"smart", ArgType::Boolean, true},
              {"title", ArgType::Text, true}},
             RunsOn::WorkerPool,
             [&state](const Json& args, const CallContext&) -> Result<Json> {
               auto queued = state.library.get().cache_book(args["book"].get<std::string>(),
                                                            args["catalogUrl"].get<std::string>(), wants_smart(args),
                                                            optional_text(args, "title"));
               if (!queued) return fail(queued.error());
               return Json{{"queued", queued->queued}, {"total", queued->total}};
             }});
  table.add({"library_progress", {}, RunsOn::MainThread,
             [&state](const Json&, const CallContext&) -> Result<Json> { return state.library.get().progress(); }});
  table.add({"library_control", {{"book", ArgType::Text}, {"action", ArgType::Text}}, RunsOn::WorkerPool,
             [&state](const Json& args, const CallContext&) -> Result<Json> {
               auto done = state.library.get().control(args["book"].get<std::string>(), args["action"].get<std::string>());
               if (!done) return fail(done.error());
               return Json(nullptr);
             }});
  table.add({"library_settings", {{"pauseMs", ArgType::Count}, {"sizeLimitBytes", ArgType::Count}}, RunsOn::MainThread,
             [&state](const Json& args, const CallContext&) -> Result<Json> {
               state.library.get().set_settings(args["pauseMs"].get<std::int64_t>(),
                                                args["sizeLimitBytes"].get<std::int64_t>());
               return Json(nullptr);
             }});
  table.add({"library_status", {}, RunsOn::MainThread,
             [&state](const Json&, const CallContext&) -> Result<Json> { return state.library.get().status(); }});
  table.add({"library_books", {}, RunsOn::WorkerPool, [&state](const Json&, const CallContext&) -> Result<Json> {
               auto books = state.library.get().books();
               if (!books) return fail(books.error());
               return std::move(books).value();
             }});
  table.add({"library_delete_book", {{"book", ArgType::Text}}, RunsOn::WorkerPool,
             [&state](const Json& args, const CallContext&) -> Result<Json> {
               auto done = state.library.get().delete_book(args["book"].get<std::string>());
               if (!done) return fail(done.error());
               return Json(nullptr);
             }});
  // "books" is a list of objects, which the table has no type for: checked here.
  table.add({"library_check_updates", {}, RunsOn::FetchPool, [&state](const Json& args, const CallContext&) -> Result<Json> {
               if (!args.contains("books") || !args["books"].is_array()) return fail("检查更新的书目列表不正确。");
               std::vector<library::Library::UpdateQuery> queries;
               for (const auto& item : args["books"]) {
                 if (!item.is_object() || !item.contains("book") || !item["book"].is_string() ||
                     !item.contains("catalogUrl") || !item["catalogUrl"].is_string()) {
                   return fail("检查更新的书目列表不正确。");
                 }
                 queries.push_back({item["book"].get<std::string>(), item["catalogUrl"].get<std::string>(),
                                    item.contains("smart") && item["smart"].is_boolean() && item["smart"].get<bool>(),
                                    optional_text(item, "pageUrl")});
               }
               return state.library.get().check_updates(queries);
             }});
  table.add({"library_export", {{"book", ArgType::Text}, {"format", ArgType::Text}, {"path", ArgType::Text}},
             RunsOn::WorkerPool, [&state](const Json& args, const CallContext&) -> Result<Json> {
               auto report = state.library.get().export_book(args["book"].get<std::string>(),
                                                             args["format"].get<std::string>(),
                                                             text::path_from_page(args["path"].get<std::string>()));
               if (!report) return fail(report.error());
               return Json{{"chapters", report->chapters},
                           {"missing", report->missing},
                           {"missingCount", report->missing_count}};
             }});
}

// The book's text goes by its own address: as a string inside the answer it
// would be copied and parsed several times on the way into the page.
Result<Json> read_text_file(const Json& args, const CallContext& context, const TextServer& serve_text) {
  auto file = text::read_text_file(args["path"].get<std::string>());
  if (!file) return fail(file.error());
  auto address = serve_text.serve(std::move(file->text), context.window_label);
  if (!address) return fail(address.error());
  return Json{{"path", file->path}, {"name", file->name}, {"textUrl", *address}};
}

Result<Json> answer_book(const Json& args, const CallContext& context, AppState& state, const TextServer& serve_text,
                         local::LocalBook book, std::vector<std::size_t> exact_starts, bool smart,
                         std::optional<bool> rule_matched, bool with_chapter,
                         std::uint64_t turn);
Result<Json> open_epub(const Json& args, const CallContext& context, AppState& state, const TextServer& serve_text,
                       const std::string& path, bool with_chapter, std::uint64_t turn);

// The book is split here, the exact or the smart way, and kept for the
// caller's window: the page gets the chapter list (a text by address, see
// chapter_list.h), then one chapter at a time, never the whole text. The lines where each chapter starts come in
// both splits, to find the same place in the other view. A "chapter" asked
// for comes with the answer by its address, sparing the page a round trip;
// only the window's newest such open keeps it: the text of an open that a
// later one overtook goes at once (the page would never take it).
Result<Json> open_local_book(const Json& args, const CallContext& context, AppState& state,
                             const TextServer& serve_text) {
  const bool with_chapter = args.contains("chapter") && args["chapter"].is_number();
  const std::uint64_t turn = with_chapter ? serve_text.begin_turn(context.window_label, kOpenSlot) : 0;
  const bool smart = wants_smart(args);
  // An EPUB is known by its content, whatever its name.
  const std::string path = text::path_from_page(args["path"].get<std::string>());
  if (epub::starts_like_zip(path)) return open_epub(args, context, state, serve_text, path, with_chapter, turn);
  // A reader's own rule for this book, when one is given, splits instead of the headings.
  const std::string rule = args.contains("rule") && args["rule"].is_string() ? args["rule"].get<std::string>() : "";
  std::vector<std::size_t> exact_starts;
  local::LocalBook book;
  std::optional<bool> rule_matched;
  auto file = text::read_text_file(args["path"].get<std::string>(), true);
  if (!file) return fail(file.error());
  if (!rule.empty()) {
    auto split = local::split_chapters_by_rule(std::move(file->text), file->name, rule);
    if (!split) return fail(split.error());
    rule_matched = split->matched;
    book = std::move(split->book);
    for (const auto& chapter : book.chapters) exact_starts.push_back(chapter.line);
  } else if (smart) {
    auto split = local::split_smart_chapters(std::move(file->text), file->name);
    exact_starts = std::move(split.exact_starts);
    book = std::move(split.book);
  } else {
    book = local::split_chapters(std::move(file->text), file->name);
    for (const auto& chapter : book.chapters) exact_starts.push_back(chapter.line);
  }
  return answer_book(args, context, state, serve_text, std::move(book), std::move(exact_starts), smart, rule_matched,
                     with_chapter, turn);
}

// The chapter list goes by address with every answer, overtaken or not
// (the page takes it before anything else), and the book to the shelf.
Result<Json> shelve_book(Json answer, const CallContext& context, AppState& state, const TextServer& serve_text,
                         local::LocalBook book, const std::vector<std::size_t>& exact_starts, bool smart) {
  if (smart) answer["smart"] = true;
  answer["count"] = book.chapters.size();
  auto list = serve_text.serve(chapter_list_text(book, exact_starts, smart), context.window_label);
  if (!list) return fail(list.error());
  answer["listUrl"] = *list;
  answer["book"] = state.books.put(context.window_label, std::make_shared<const local::LocalBook>(std::move(book)));
  return answer;
}

Result<Json> answer_book(const Json& args, const CallContext& context, AppState& state, const TextServer& serve_text,
                         local::LocalBook book, std::vector<std::size_t> exact_starts, bool smart,
                         std::optional<bool> rule_matched, bool with_chapter,
                         std::uint64_t turn) {
  smart = smart && !rule_matched;
  Json answer{{"path", args["path"]}, {"name", book.name}, {"count", book.chapters.size()}};
  if (rule_matched) answer["ruleMatched"] = *rule_matched;
  if (smart) answer["smart"] = true;
  if (with_chapter) {
    const std::size_t index = std::min<std::uint64_t>(args["chapter"].get<std::uint64_t>(), book.chapters.size() - 1);
    auto address =
        serve_text.serve_in_turn(std::string(local::chapter_text(book, index)), context.window_label, kOpenSlot, turn);
    if (!address) return fail(address.error());
    if (*address) {
      answer["chapter"] = index;
      answer["textUrl"] = **address;
    }
  }
  return shelve_book(std::move(answer), context, state, serve_text, std::move(book), exact_starts, smart);
}

// An EPUB's chapter asked for goes to the page as soon as the documents it
// spans are read: the answer names an opening instead of a book, and the
// rest is read when the page asks for the list (book_list). A chapter that
// cannot be had early, or an open already overtaken, waits for the whole book.
Result<Json> open_epub(const Json& args, const CallContext& context, AppState& state, const TextServer& serve_text,
                       const std::string& path, bool with_chapter, std::uint64_t turn) {
  const bool smart = wants_smart(args);
  auto container = epub::Container::open_file(path);
  if (!container) return fail(container.error());
  auto reading = epub::EpubReading::start(std::move(container).value(), smart);
  if (!reading) return fail(reading.error());
  std::string name = text::file_name_of(path);
  if (with_chapter) {
    if (auto ahead = (*reading)->chapter_ahead(args["chapter"].get<std::uint64_t>())) {
      auto address = serve_text.serve_in_turn(ahead->text, context.window_label, kOpenSlot, turn);
      if (!address) return fail(address.error());
      if (*address) {
        Json answer{{"path", args["path"]}, {"name", name}, {"chapter", ahead->index}, {"textUrl", **address},
                    {"title", ahead->title}};
        if (smart) answer["smart"] = true;
        auto opening = std::make_shared<EpubOpening>();
        opening->reading = std::move(reading).value();
        opening->name = std::move(name);
        opening->smart = smart;
        opening->shown = std::move(*ahead);
        answer["opening"] = state.openings.put(context.window_label, std::move(opening));
        return answer;
      }
    }
  }
  auto book = (*reading)->finish(std::move(name));
  if (!book) return fail(book.error());
  return answer_book(args, context, state, serve_text, std::move(book->book), std::move(book->exact_starts), smart,
                     std::nullopt, with_chapter, turn);
}

// The rest of an opening's book: {count, listUrl, book, smart}, and "moved"
// when the whole book's split gave the chapter shown first another text or
// title (the page shows it again).
Result<Json> book_list(const Json& args, const CallContext& context, AppState& state, const TextServer& serve_text) {
  const std::uint64_t number = args["opening"].get<std::uint64_t>();
  auto opening = state.openings.get(context.window_label, number);
  if (!opening) return fail(opening.error());
  EpubOpening& open = **opening;
  std::unique_ptr<epub::EpubReading> reading;
  {
    const std::lock_guard hold(open.reading_lock);
    reading = std::move(open.reading);
  }
  state.openings.drop(context.window_label, number);
  if (!reading) return fail("这本书已关闭，请重新打开。");
  auto book = reading->finish(open.name);
  reading.reset();
  if (!book) return fail(book.error());
  const auto& chapters = book->book.chapters;
  const std::size_t index = open.shown.index;
  const bool moved = index >= chapters.size() || chapters[index].title != open.shown.title ||
                     local::chapter_text(book->book, index) != open.shown.text;
  Json answer = Json::object();
  if (moved) answer["moved"] = true;
  return shelve_book(std::move(answer), context, state, serve_text, std::move(book->book), book->exact_starts,
                     open.smart);
}

Result<Json> book_chapter(const Json& args, const CallContext& context, AppState& state,
                          const TextServer& serve_text) {
  auto book = state.books.get(context.window_label, args["book"].get<std::uint64_t>());
  if (!book) return fail(book.error());
  const auto index = args["index"].get<std::uint64_t>();
  if (index >= (*book)->chapters.size()) return fail("没有这一章。");
  auto address = serve_text.serve(std::string(local::chapter_text(**book, index)), context.window_label);
  if (!address) return fail(address.error());
  return Json{{"textUrl", *address}};
}

// Each chapter's length as the page counts it, for a place given as a share of the whole book.
Result<Json> book_sizes(const Json& args, const CallContext& context, AppState& state) {
  auto book = state.books.get(context.window_label, args["book"].get<std::uint64_t>());
  if (!book) return fail(book.error());
  return Json{{"sizes", local::chapter_sizes(**book)}};
}

Result<Json> close_local_book(const Json& args, const CallContext& context, AppState& state) {
  state.books.drop(context.window_label, args["book"].get<std::uint64_t>());
  return Json(nullptr);
}

// Ten thousand hits as JSON values cost more on the way into the page than
// the search itself: they go as one text by address, a line a hit, "chapter
// TAB offset TAB preview" (a preview holds no tab or line break: its
// whitespace is blanks). "count" is every hit in the book; the lines are the
// first of them, at most local::kMaxListedHits.
Result<Json> search_book(const Json& args, const CallContext& context, AppState& state,
                         const TextServer& serve_text) {
  auto book = state.books.get(context.window_label, args["book"].get<std::uint64_t>());
  if (!book) return fail(book.error());
  const auto hits = local::search_hits(**book, args["needle"].get<std::string>());
  if (hits.total == 0) return Json{{"count", 0}};
  std::string lines;
  for (const auto& hit : hits.listed) {
    if (!lines.empty()) lines += '\n';
    lines += std::to_string(hit.chapter) + '\t' + std::to_string(hit.offset) + '\t' + hit.preview;
  }
  auto address = serve_text.serve(std::move(lines), context.window_label);
  if (!address) return fail(address.error());
  return Json{{"count", hits.total}, {"hitsUrl", *address}};
}

Result<Json> existing_files(const Json& args, const CallContext&) {
  return Json(text::existing_files(args["paths"].get<std::vector<std::string>>()));
}

}  // namespace

void register_commands(shell::CommandTable& table, AppState& state, WindowLookup window_for, TextServer serve_text) {
  // Downloads have threads of their own: a few big books opening at once never hold up a page.
  table.add({"fetch_page", {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}}, RunsOn::FetchPool,
             [&state](const Json& args, const CallContext& context) {
               return held(fetch_page(args), library::AnswerKind::page, args, context, state);
             }});
  table.add({"fetch_catalog", {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}}, RunsOn::FetchPool,
             [&state](const Json& args, const CallContext& context) {
               return held(fetch_catalog(args), library::AnswerKind::catalog, args, context, state);
             }});
  register_library_commands(table, state);
  table.add({"read_text_file", {{"path", ArgType::Text}}, RunsOn::WorkerPool,
             [serve_text](const Json& args, const CallContext& context) {
               return read_text_file(args, context, serve_text);
             }});
  table.add({"open_local_book",
             {{"path", ArgType::Text},
              {"smart", ArgType::Boolean, true},
              {"chapter", ArgType::Count, true},
              {"rule", ArgType::Text, true}},
             RunsOn::WorkerPool,
             [&state, serve_text](const Json& args, const CallContext& context) {
               return open_local_book(args, context, state, serve_text);
             }});
  table.add({"book_list", {{"opening", ArgType::Count}}, RunsOn::WorkerPool,
             [&state, serve_text](const Json& args, const CallContext& context) {
               return book_list(args, context, state, serve_text);
             }});
  table.add({"book_chapter", {{"book", ArgType::Count}, {"index", ArgType::Count}}, RunsOn::WorkerPool,
             [&state, serve_text](const Json& args, const CallContext& context) {
               return book_chapter(args, context, state, serve_text);
             }});
  table.add({"book_sizes", {{"book", ArgType::Count}}, RunsOn::WorkerPool,
             [&state](const Json& args, const CallContext& context) { return book_sizes(args, context, state); }});
  table.add({"close_local_book", {{"book", ArgType::Count}}, RunsOn::MainThread,
             [&state](const Json& args, const CallContext& context) { return close_local_book(args, context, state); }});
  table.add({"search_book", {{"book", ArgType::Count}, {"needle", ArgType::Text}}, RunsOn::WorkerPool,
             [&state, serve_text](const Json& args, const CallContext& context) {
               return search_book(args, context, state, serve_text);
             }});
  table.add({"existing_files", {{"paths", ArgType::TextList}}, RunsOn::MainThread, existing_files});
  table.add({"set_auto_hide_on_mouse_leave", {{"enabled", ArgType::Boolean}}, RunsOn::MainThread,
             [&state, window_for](const Json& args, const CallContext& context) -> Result<Json> {
               auto caller = window_for(context.window_label);
               if (!caller) return fail("窗口已不存在。");
               auto done = autohide::set_auto_hide_on_mouse_leave(context.window_label, *caller,
                                                                  auto_hide_access(state), args["enabled"].get<bool>());
               if (!done) return fail(done.error());
               return Json(nullptr);
             }});
  table.add({"set_auto_hide_menu_open", {{"open", ArgType::Boolean}}, RunsOn::MainThread,
             [&state](const Json& args, const CallContext& context) -> Result<Json> {
               auto done = autohide::set_auto_hide_menu_open(context.window_label, auto_hide_access(state),
                                                             args["open"].get<bool>());
               if (!done) return fail(done.error());
               return Json(nullptr);
             }});
}

}  // namespace sornel::app
