#include "app/commands.h"

#include <algorithm>
#include <optional>

#include "autohide/commands.h"

#include "local/book_search.h"
#include "local/chapter_rule.h"
#include "local/local_book.h"
#include "local/smart_split.h"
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

// The optional "smart" argument: the smart reading when true; absent, null or false is the exact one.
bool wants_smart(const Json& args) { return args.contains("smart") && args["smart"].is_boolean() && args["smart"].get<bool>(); }

Result<Json> fetch_page(const Json& args, const CallContext&) {
  if (wants_smart(args)) {
    auto page = web::smart::fetch_page_smart(args["url"].get<std::string>());
    if (!page) return fail(page.error());
    return web::smart::to_json(*page);
  }
  auto page = web::fetch_page(args["url"].get<std::string>());
  if (!page) return fail(page.error());
  return web::to_json(*page);
}

Result<Json> fetch_catalog(const Json& args, const CallContext&) {
  if (wants_smart(args)) {
    auto catalog = web::smart::fetch_catalog_smart(args["url"].get<std::string>());
    if (!catalog) return fail(catalog.error());
    return web::to_json(*catalog);
  }
  auto catalog = web::fetch_catalog(args["url"].get<std::string>());
  if (!catalog) return fail(catalog.error());
  return web::to_json(*catalog);
}

// The book's text goes by its own address: as a string inside the answer it
// would be copied and parsed several times on the way into the page.
Result<Json> read_text_file(const Json& args, const TextServer& serve_text) {
  auto file = text::read_text_file(args["path"].get<std::string>());
  if (!file) return fail(file.error());
  auto address = serve_text(std::move(file->text));
  if (!address) return fail(address.error());
  return Json{{"path", file->path}, {"name", file->name}, {"textUrl", *address}};
}

// The book is split here, the exact or the smart way, and kept for the
// caller's window: the page gets the chapter list, then one chapter at a
// time, never the whole text. The lines where each chapter starts come in
// both splits, to find the same place in the other view. A "chapter" asked
// for comes with the answer by its address, sparing the page a round trip.
Result<Json> open_local_book(const Json& args, const CallContext& context, AppState& state,
                             const TextServer& serve_text) {
  auto file = text::read_text_file(args["path"].get<std::string>());
  if (!file) return fail(file.error());
  const bool smart = wants_smart(args);
  // A reader's own rule for this book, when one is given, splits instead of the headings.
  const std::string rule = args.contains("rule") && args["rule"].is_string() ? args["rule"].get<std::string>() : "";
  Json exact_starts = Json::array();
  local::LocalBook book;
  std::optional<bool> rule_matched;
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
  Json answer{{"path", file->path}, {"name", file->name}, {"exactStarts", std::move(exact_starts)}};
  Json titles = Json::array();
  for (const auto& chapter : book.chapters) titles.push_back(chapter.title);
  answer["titles"] = std::move(titles);
  if (rule_matched) answer["ruleMatched"] = *rule_matched;
  if (smart && !rule_matched) {
    Json starts = Json::array();
    for (const auto& chapter : book.chapters) starts.push_back(chapter.line);
    answer["starts"] = std::move(starts);
    answer["smart"] = true;
  }
  if (args.contains("chapter") && args["chapter"].is_number()) {
    const std::size_t index = std::min<std::uint64_t>(args["chapter"].get<std::uint64_t>(), book.chapters.size() - 1);
    auto address = serve_text(std::string(local::chapter_text(book, index)));
    if (!address) return fail(address.error());
    answer["chapter"] = index;
    answer["textUrl"] = *address;
  }
  answer["book"] = state.books.put(context.window_label, std::move(book));
  return answer;
}

Result<Json> book_chapter(const Json& args, const CallContext& context, AppState& state,
                          const TextServer& serve_text) {
  auto book = state.books.get(context.window_label, args["book"].get<std::uint64_t>());
  if (!book) return fail(book.error());
  const auto index = args["index"].get<std::uint64_t>();
  if (index >= (*book)->chapters.size()) return fail("没有这一章。");
  auto address = serve_text(std::string(local::chapter_text(**book, index)));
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
// whitespace is blanks).
Result<Json> search_book(const Json& args, const CallContext& context, AppState& state,
                         const TextServer& serve_text) {
  auto book = state.books.get(context.window_label, args["book"].get<std::uint64_t>());
  if (!book) return fail(book.error());
  const auto hits = local::find_hits(**book, args["needle"].get<std::string>());
  if (hits.empty()) return Json{{"count", 0}};
  std::string lines;
  for (const auto& hit : hits) {
    if (!lines.empty()) lines += '\n';
    lines += std::to_string(hit.chapter) + '\t' + std::to_string(hit.offset) + '\t' + hit.preview;
  }
  auto address = serve_text(std::move(lines));
  if (!address) return fail(address.error());
  return Json{{"count", hits.size()}, {"hitsUrl", *address}};
}

Result<Json> existing_files(const Json& args, const CallContext&) {
  return Json(text::existing_files(args["paths"].get<std::vector<std::string>>()));
}

}  // namespace

void register_commands(shell::CommandTable& table, AppState& state, WindowLookup window_for, TextServer serve_text) {
  table.add({"fetch_page", {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}}, RunsOn::WorkerPool, fetch_page});
  table.add(
      {"fetch_catalog", {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}}, RunsOn::WorkerPool, fetch_catalog});
  table.add({"read_text_file", {{"path", ArgType::Text}}, RunsOn::WorkerPool,
             [serve_text](const Json& args, const CallContext&) { return read_text_file(args, serve_text); }});
  table.add({"open_local_book",
             {{"path", ArgType::Text},
              {"smart", ArgType::Boolean, true},
              {"chapter", ArgType::Count, true},
              {"rule", ArgType::Text, true}},
             RunsOn::WorkerPool,
             [&state, serve_text](const Json& args, const CallContext& context) {
               return open_local_book(args, context, state, serve_text);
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
