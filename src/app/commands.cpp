#include "app/commands.h"

#include "autohide/commands.h"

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

Result<Json> existing_files(const Json& args, const CallContext&) {
  return Json(text::existing_files(args["paths"].get<std::vector<std::string>>()));
}

}  // namespace

void register_commands(shell::CommandTable& table, AppState& state, WindowLookup window_for, TextServer serve_text) {
  table.add({"fetch_page", {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}}, RunsOn::WorkerPool, fetch_page});
  table.add(
      {"fetch_catalog", {{"url", ArgType::Text}, {"smart", ArgType::Boolean, true}}, RunsOn::WorkerPool, fetch_catalog});
  table.add({"read_text_file", {{"path", ArgType::Text}}, RunsOn::WorkerPool,
             [serve_text = std::move(serve_text)](const Json& args, const CallContext&) {
               return read_text_file(args, serve_text);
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
