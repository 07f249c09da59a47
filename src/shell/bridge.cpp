/*
 * Answers script messages from a window's page. It checks the page's origin, its token and the
 * window's rights, then routes each method to command dispatch, served long texts, window
 * operations, events, menus or dialogs. Every message gets a BridgeReply held by a shared pointer.
 * The synchronous paths settle it before returning; the asynchronous ones settle it from their
 * callbacks. Its settled flag lets only the first answer through, and its destructor sends an
 * error if no answer was ever given. Invoking commands and taking text need one right; all other
 * methods also need the shell-operations right.
 */
#include "shell/bridge.h"

#include <algorithm>
#include <cmath>


#include "shell/page_origin.h"
#include "shell/shell.h"
#include "shell/window.h"
#include "shell/window_role.h"

namespace sornel::shell {

using Json = nlohmann::ordered_json;

// Takes its own references on the reply and the context, so it can still answer after the message
// handler has returned; the destructor drops both.
BridgeReply::BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

// A reply that is never settled would leave the page's promise pending forever, so the last owner
// to let go sends an error instead.
BridgeReply::~BridgeReply() {
  if (!settled_) webkit_script_message_reply_return_error_message(reply_, "内部错误：请求没有得到回答。");
  webkit_script_message_reply_unref(reply_);
  g_object_unref(context_);
}

void BridgeReply::resolve(const Json& value) {
  if (settled_) return;
  settled_ = true;
  // The JSON is dumped compactly, without escaping to ASCII. Invalid UTF-8 is replaced rather than
  // throwing, so a bad string in a result cannot abort the answer.
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* js = jsc_value_new_from_json(context_, text.c_str());
  // The reply already counts as settled here, so a failed conversion still answers exactly once,
  // with an error.
  if (js == nullptr) {
    webkit_script_message_reply_return_error_message(reply_, "内部错误：结果无法交给页面。");
    return;
  }
  webkit_script_message_reply_return_value(reply_, js);
  g_object_unref(js);
}

namespace {

// Wraps the string's bytes without copying them, so the text reaches the engine as a string value
// without a JSON round trip. The bytes object is released as soon as the value is made.
JSCValue* new_string(JSCContext* context, const std::string& text) {
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* js = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return js;
}

}  // namespace

void BridgeReply::resolve_text(const std::string& text) {
  if (settled_) return;
  settled_ = true;
  JSCValue* js = new_string(context_, text);
  webkit_script_message_reply_return_value(reply_, js);
  g_object_unref(js);
}

// Answers with an object {text, more}. A true `more` tells the page to ask takeText again for the
// rest.
void BridgeReply::resolve_piece(const std::string& text, bool more) {
  if (settled_) return;
  settled_ = true;
  JSCValue* piece = jsc_value_new_object(context_, nullptr, nullptr);
  JSCValue* js_text = new_string(context_, text);
  JSCValue* js_more = jsc_value_new_boolean(context_, more);
  jsc_value_object_set_property(piece, "text", js_text);
  jsc_value_object_set_property(piece, "more", js_more);
  webkit_script_message_reply_return_value(reply_, piece);
  g_object_unref(js_more);
  g_object_unref(js_text);
  g_object_unref(piece);
}

void BridgeReply::reject(const std::string& message) {
  if (settled_) return;
  settled_ = true;
  webkit_script_message_reply_return_error_message(reply_, message.c_str());
}

void BridgeReply::settle(const Result<Json>& result) {
  if (result) {
    resolve(*result);
  } else {
    reject(result.error());
  }
}

namespace {

// A long text crosses the bridge in pieces of this size, each in a main-loop
// turn of its own: making the page's string and handing it over takes that
// loop about 35 ms per MiB, so a 5 MB answer in one piece would hold it for
// about 0.2 s.
constexpr std::size_t kPieceBytes = 512 * 1024;

// Rejects a key that is missing or not a number, and also NaN or infinity, which could not be
// rounded meaningfully.
Result<double> number_param(const Json& params, const char* key) {
  if (!params.contains(key) || !params[key].is_number() || !std::isfinite(params[key].get<double>())) {
    return fail(std::string("参数 ") + key + " 应为数值。");
  }
  return params[key].get<double>();
}

Result<std::string> text_param(const Json& params, const char* key) {
  if (!params.contains(key) || !params[key].is_string()) return fail(std::string("参数 ") + key + " 应为文本。");
  return params[key].get<std::string>();
}

// Clamping before rounding keeps the int conversion in range: 12.6 gives 13, and 1e9 gives
// 1000000.
int logical(double value) { return static_cast<int>(std::lround(std::clamp(value, -1e6, 1e6))); }

Result<Json> window_operation(Shell& shell, Window& caller, const Json& params) {
  auto label = text_param(params, "label");
  if (!label) return fail(label.error());
  auto op = text_param(params, "op");
  if (!op) return fail(op.error());
  Window* w = shell.window(*label);
  if (w == nullptr) return fail("没有标签为 " + *label + " 的窗口。");
  const std::string& o = *op;
  // Geometry is reported multiplied by the window's scale: at scale 2, an x of 100 is reported as
  // 200. Values given to setPosition and setSize are only rounded, not divided by the scale.
  const int s = w->scale();

  if (o == "show") return (w->show(), Json(nullptr));
  if (o == "hide") return (w->hide(), Json(nullptr));
  if (o == "minimize") return (w->minimize(), Json(nullptr));
  if (o == "unminimize") return (w->unminimize(), Json(nullptr));
  // Focus uses the caller's last input time, not the target's, because the request comes from the
  // caller's input.
  if (o == "focus") return (w->focus(caller.last_input_time()), Json(nullptr));
  if (o == "center") return (w->center(), Json(nullptr));
  if (o == "close" || o == "destroy") {
    // After the answer: the calling page may be the one that goes away.
    const bool destroy = o == "destroy";
    // The label is copied and looked up again when the posted task runs, so a window that is
    // already gone by then is simply skipped.
    shell.post([&shell, l = *label, destroy] {
      if (Window* target = shell.window(l)) destroy ? target->destroy() : target->request_close();
    });
    return Json(nullptr);
  }
  if (o == "isVisible") return Json(w->visible());
  if (o == "isMinimized") return Json(w->minimized());
  if (o == "isFocused") return Json(w->focused());
  if (o == "isDecorated") return Json(w->decorated());
  if (o == "isResizable") return Json(w->resizable());
  if (o == "isAlwaysOnTop") return Json(w->always_on_top());
  if (o == "canKeepAbove") return Json(w->can_keep_above());
  if (o == "isComposited") return Json(w->composited());
  if (o == "title") return Json(w->title());
  if (o == "scaleFactor") return Json(s);
  if (o == "outerPosition") {
    // While the position is unknown, both coordinates are null rather than a guessed 0.
    if (!w->position_known()) return Json{{"x", nullptr}, {"y", nullptr}};
    const Rect r = w->outer();
    return Json{{"x", r.x * s}, {"y", r.y * s}};
  }
  if (o == "outerSize") {
    const Rect r = w->outer();
    return Json{{"width", r.width * s}, {"height", r.height * s}};
  }
  if (o == "innerPosition") {
    if (!w->position_known()) return Json{{"x", nullptr}, {"y", nullptr}};
    const Rect r = w->inner();
    return Json{{"x", r.x * s}, {"y", r.y * s}};
  }
  if (o == "innerSize") {
    const Rect r = w->inner();
    return Json{{"width", r.width * s}, {"height", r.height * s}};
  }
  if (o == "setPosition") {
    auto x = number_param(params, "x");
    auto y = number_param(params, "y");
    // Both values are read first; if both are bad, only the first error (x before y) is reported.
    if (!x || !y) return fail(!x ? x.error() : y.error());
    w->set_position(logical(*x), logical(*y));
    return Json(nullptr);
  }
  if (o == "setSize") {
    auto width = number_param(params, "width");
    auto height = number_param(params, "height");
    if (!width || !height) return fail(!width ? width.error() : height.error());
    w->set_size(logical(*width), logical(*height));
    return Json(nullptr);
  }
  if (o == "setAlwaysOnTop") {
    if (!params.contains("value") || !params["value"].is_boolean()) return fail("参数 value 应为布尔值。");
    w->set_always_on_top(params["value"].get<bool>());
    return Json(nullptr);
  }
  if (o == "setTitle") {
    auto title = text_param(params, "title");
    if (!title) return fail(title.error());
    w->set_title(*title);
    return Json(nullptr);
  }
  if (o == "startDragging") {
    auto started = w->start_dragging();
    if (!started) return fail(started.error());
    return Json(nullptr);
  }
  if (o == "startResizeDragging") {
    auto edge = text_param(params, "edge");
    if (!edge) return fail(edge.error());
    auto started = w->start_resize_dragging(*edge);
    if (!started) return fail(started.error());
    return Json(nullptr);
  }
  return fail("未知的窗口操作：" + o + "。");
}

}  // namespace

// The reply object is made first, so every early return below still answers the page: explicitly,
// or through the destructor.
void handle_bridge_message(Shell& shell, Window& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(message));
  const char* uri = webkit_web_view_get_uri(window.view());
  if (uri == nullptr || !is_own_page(uri)) {
    answer->reject("此页面不能使用程序的接口。");
    return;
  }
  char* raw = jsc_value_to_json(message, 0);
  // Parsing without exceptions turns malformed text into a discarded value. That value is not an
  // object, so the token check below rejects it.
  Json request = raw != nullptr ? Json::parse(raw, nullptr, false) : Json();
  g_free(raw);
  // Frames of a page (none are allowed, but a policy can fail) never learn
  // the token that only the top frame's start script holds.
  if (!request.is_object() || !request.contains("token") || request["token"] != window.bridge_token()) {
    answer->reject("此页面不能使用程序的接口。");
    return;
  }
  if (!request.contains("method") || !request["method"].is_string()) {
    answer->reject("请求格式不正确。");
    return;
  }
  const std::string method = request["method"].get<std::string>();
  // Missing or non-object params become an empty object, so every later contains() check is valid.
  const Json params = request.contains("params") && request["params"].is_object() ? request["params"] : Json::object();
  // The lambda holds a share of the reply, so menus and dialogs can settle it long after this
  // function returns.
  auto settle = [answer](Result<Json> result) { answer->settle(result); };
  if (!may_use_commands(window.label())) {
    answer->reject("此窗口无权使用该操作：" + method + "。");
    return;
  }

  if (method == "invoke") {
    auto command = text_param(params, "command");
    if (!command) return answer->reject(command.error());
    // Missing args become an empty object, not null.
    const Json args = params.contains("args") ? params["args"] : Json::object();
    // As JSON text, parsed by the page: a catalog of tens of thousands of
    // entries built as engine values here would hold the main loop for seconds.
    // A long answer is kept by address and taken in pieces (takeText).
    shell.commands().dispatch(*command, args, CallContext{window.label()}, shell,
                              [answer, &shell, label = window.label()](AnswerText text) {
                                if (!text) return answer->reject(text.error());
                                // Texts up to 512 KiB go back directly. A larger one is stored for
                                // this window's label, and the page gets only {address}, from
                                // which it pulls pieces.
                                if (text->size() <= kPieceBytes) return answer->resolve_text(*text);
                                auto address = shell.serve_once(std::move(*text), label);
                                if (!address) return answer->reject(address.error());
                                answer->resolve(Json{{"address", *address}});
                              });
    return;
  }
  if (method == "takeText") {
    auto address = text_param(params, "address");
    if (!address) return answer->reject(address.error());
    // Takes up to kPieceBytes of the text stored at this address, checked against the caller's
    // label. `more` says whether any text is left.
    auto piece = shell.take_served_piece(*address, window.label(), kPieceBytes);
    if (!piece) return answer->reject(piece.error());
    return answer->resolve_piece(piece->text, piece->more);
  }
  if (!may_use_shell_operations(window.label())) {
    answer->reject("此窗口无权使用该操作：" + method + "。");
    return;
  }
  if (method == "serveText") {
    // A long text for another window of ours ("for", this one when absent),
    // taken once by its address and by that window only. It comes in
    // pieces: with an address, the piece goes at the end of the text this
    // window began.
    auto text = text_param(params, "text");
    if (!text) return answer->reject(text.error());
    // With an address, the text is appended to the existing one under this window's label, and the
    // same address is returned so the page can keep appending.
    if (params.contains("address")) {
      auto address = text_param(params, "address");
      if (!address) return answer->reject(address.error());
      auto added = shell.append_served_text(*address, window.label(), *text);
      if (!added) return answer->reject(added.error());
      return answer->resolve(*address);
    }
    // The reader defaults to the calling window. The caller's label is also passed as the window
    // that began the text, which later appends are checked against.
    std::string reader = window.label();
    if (params.contains("for")) {
      auto target = text_param(params, "for");
      if (!target) return answer->reject(target.error());
      reader = *target;
    }
    auto address = shell.serve_once(std::move(*text), reader, window.label());
    if (!address) return answer->reject(address.error());
    return answer->resolve(*address);
  }
  if (method == "window") return settle(window_operation(shell, window, params));
  if (method == "createWindow") {
    auto label = text_param(params, "label");
    if (!label) return answer->reject(label.error());
    // Absent options are passed as null, leaving window_options_from_json to decide the defaults
    // or the error.
    auto options = window_options_from_json(*label, params.contains("options") ? params["options"] : Json());
    if (!options) return answer->reject(options.error());
    // The caller's last input time goes to the new window, like focus above.
    auto created = shell.create_window(*options, window.last_input_time());
    if (!created) return answer->reject(created.error());
    return answer->resolve(nullptr);
  }
  if (method == "windowLabels") return answer->resolve(shell.labels());
  if (method == "cursorPosition") {
    auto position = shell.cursor_position();
    if (!position) return answer->reject(position.error());
    return answer->resolve(Json{{"x", position->x}, {"y", position->y}});
  }
  if (method == "emit") {
    auto event = text_param(params, "event");
    if (!event) return answer->reject(event.error());
    std::optional<std::string> target;
    // An absent or null target leaves it empty; any other non-string value is rejected.
    if (params.contains("target") && !params["target"].is_null()) {
      if (!params["target"].is_string()) return answer->reject("参数 target 应为文本。");
      target = params["target"].get<std::string>();
    }
    shell.emit(target, *event, params.contains("payload") ? params["payload"] : Json());
    return answer->resolve(nullptr);
  }
  if (method == "popupMenu") {
    // The menu settles the reply later through settle, when a choice is made or the menu is
    // dismissed.
    return shell.menus().popup(window, params.contains("items") ? params["items"] : Json(), settle);
  }
  if (method == "message") {
    auto text = text_param(params, "text");
    if (!text) return answer->reject(text.error());
    // A missing or non-string title becomes empty, and the kind falls back to "info".
    const std::string title =
        params.contains("title") && params["title"].is_string() ? params["title"].get<std::string>() : "";
    const std::string kind = params.contains("kind") && params["kind"].is_string() ? params["kind"].get<std::string>()
                                                                                  : "info";
    return shell.dialogs().message(&window, *text, title, kind, settle);
  }
  if (method == "openFile") {
    const std::string title =
        params.contains("title") && params["title"].is_string() ? params["title"].get<std::string>() : "";
    // Missing filters are passed as an empty array, not null.
    return shell.dialogs().open_file(&window, title, params.contains("filters") ? params["filters"] : Json::array(),
                                     settle);
  }
  if (method == "saveFile") {
    const auto text_or_empty = [&](const char* name) {
      return params.contains(name) && params[name].is_string() ? params[name].get<std::string>() : std::string();
    };
    return shell.dialogs().save_file(&window, text_or_empty("title"), text_or_empty("defaultName"),
                                     params.contains("filters") ? params["filters"] : Json::array(), settle);
  }
  // Reached only by a window that has both rights; any method name not matched above is rejected
  // by name.
  answer->reject("未知的桥接方法：" + method + "。");
}

}  // namespace sornel::shell
