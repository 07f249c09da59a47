#include "app/commands.h"

#include "autohide/commands.h"

#ifdef HAVE_SORNEL_TEXT
#include "text/text_file.h"
#endif
#ifdef HAVE_SORNEL_WEB
#include "web/fetch.h"
#endif

namespace sornel::app {

using shell::ArgType;
using shell::CallContext;
using shell::Json;
using shell::RunsOn;

namespace {

[[maybe_unused]] Result<Json> not_built(const char* what) {
  return fail(std::string("此版本尚不支持") + what + "。");
}

Result<Json> fetch_page(const Json& args, const CallContext&) {
#ifdef HAVE_SORNEL_WEB
  auto page = web::fetch_page(args["url"].get<std::string>());
  if (!page) return fail(page.error());
  return web::to_json(*page);
#else
  (void)args;
  return not_built("网页读取");
#endif
}

Result<Json> fetch_catalog(const Json& args, const CallContext&) {
#ifdef HAVE_SORNEL_WEB
  auto catalog = web::fetch_catalog(args["url"].get<std::string>());
  if (!catalog) return fail(catalog.error());
  return web::to_json(*catalog);
#else
  (void)args;
  return not_built("目录读取");
#endif
}

Result<Json> read_text_file(const Json& args, const CallContext&) {
#ifdef HAVE_SORNEL_TEXT
  auto file = text::read_text_file(args["path"].get<std::string>());
  if (!file) return fail(file.error());
  return text::to_json(std::move(file).value());
#else
  (void)args;
  return not_built("本地文件读取");
#endif
}

Result<Json> existing_files(const Json& args, const CallContext&) {
#ifdef HAVE_SORNEL_TEXT
  return Json(text::existing_files(args["paths"].get<std::vector<std::string>>()));
#else
  (void)args;
  return not_built("本地文件检查");
#endif
}

}  // namespace

void register_commands(shell::CommandTable& table, AppState& state, WindowLookup window_for) {
  table.add({"fetch_page", {{"url", ArgType::Text}}, RunsOn::WorkerPool, fetch_page});
  table.add({"fetch_catalog", {{"url", ArgType::Text}}, RunsOn::WorkerPool, fetch_catalog});
  table.add({"read_text_file", {{"path", ArgType::Text}}, RunsOn::MainThread, read_text_file});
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
