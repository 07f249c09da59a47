/*
 * Opens a Unix socket at the path named by SORNEL_TEST_HOOK and answers newline-separated JSON
 * requests from each client with one JSON line per request, echoing any "seq". start_test_hook
 * sets up the listener, and on_incoming wraps each client in a shared Connection. read_next and
 * on_line then loop: read one line, hand it to handle, send the answer, read again. Most ops
 * answer at once; "eval" answers later from on_eval_done, which holds its own reference to the
 * connection. All of it runs on the main loop and shares the single Hook.
 */
#include "shell/test_hook.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include "shell/hook_points.h"
#include "shell/shell.h"

namespace sornel::shell {

using Json = nlohmann::ordered_json;

namespace {

// One client. closed is set when a read returns nothing or a write fails; after that send does
// nothing and read_next stops reading.
struct Connection {
  GSocketConnection* socket = nullptr;
  GDataInputStream* input = nullptr;
  bool closed = false;

  ~Connection() {
    if (input != nullptr) g_object_unref(input);
    if (socket != nullptr) g_object_unref(socket);
  }

  // Writes block on the main thread. The replace handler turns invalid UTF-8 in strings into
  // replacement characters instead of throwing from dump.
  void send(Json answer) {
    if (closed) return;
    const std::string line = answer.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(socket));
    if (!g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr)) closed = true;
  }
};

using ConnectionPtr = std::shared_ptr<Connection>;

// One for the whole process. shell is set by start_test_hook before the service starts, and handle
// dereferences it without checking.
struct Hook {
  Shell* shell = nullptr;
  GSocketService* service = nullptr;
  // The main loop's heartbeat (op "loop"): a beat every 10 ms once asked for.
  guint beat = 0;
  // Monotonic microseconds; zero until the first "loop" ask or beat.
  gint64 last_beat = 0;
  gint64 longest_gap = 0;
};

Hook& hook() {
  static Hook instance;
  return instance;
}

Json ok(Json value) { return {{"ok", true}, {"value", std::move(value)}}; }
Json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }

// Labels are looked up again, so a window gone in between is skipped. x and y are null while the
// window's position is not known.
Json windows_state(Shell& shell) {
  Json list = Json::array();
  for (const auto& label : shell.labels()) {
    Window* w = shell.window(label);
    if (w == nullptr) continue;
    const Rect r = w->outer();
    list.push_back({{"label", label},
                    {"title", w->title()},
                    {"visible", w->visible()},
                    {"minimized", w->minimized()},
                    {"focused", w->focused()},
                    {"alwaysOnTop", w->always_on_top()},
                    {"decorated", w->decorated()},
                    {"x", w->position_known() ? Json(r.x) : Json(nullptr)},
                    {"y", w->position_known() ? Json(r.y) : Json(nullptr)},
                    {"width", r.width},
                    {"height", r.height},
                    {"scale", w->scale()}});
  }
  return list;
}

struct EvalCall {
  ConnectionPtr connection;
  Json seq;
};

// The unique_ptr takes ownership of the EvalCall, so it is freed on every path.
void on_eval_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalCall> call(static_cast<EvalCall*>(data));
  GError* err = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &err);
  Json answer;
  if (value == nullptr) {
    answer = error(err != nullptr ? err->message : "evaluation failed");
    g_clear_error(&err);
  } else {
    Json v = nullptr;
    if (!jsc_value_is_undefined(value)) {
      char* text = jsc_value_to_json(value, 0);
      // Parsing without exceptions marks text that is not JSON as discarded, and the next line
      // turns that into null. An undefined result is also null.
      if (text != nullptr) v = Json::parse(text, nullptr, false);
      g_free(text);
      if (v.is_discarded()) v = nullptr;
    }
    g_object_unref(value);
    answer = ok(std::move(v));
  }
  // on_line sends no answer for eval, so the seq is added here.
  if (!call->seq.is_null()) answer["seq"] = call->seq;
  call->connection->send(std::move(answer));
}

// Answers now, or returns false when the answer comes later (eval).
bool handle(const ConnectionPtr& connection, const Json& request, Json& answer) {
  Shell& shell = *hook().shell;
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    answer = error("a request is an object with an \"op\"");
    return true;
  }
  const std::string op = request["op"].get<std::string>();
  if (op == "eval") {
    // With no "label", the main window is used.
    const std::string label = request.value("label", std::string("main"));
    Window* w = shell.window(label);
    if (w == nullptr) {
      answer = error("no window " + label);
      return true;
    }
    if (!request.contains("js") || !request["js"].is_string()) {
      answer = error("eval needs \"js\"");
      return true;
    }
    const std::string js = request["js"].get<std::string>();
    auto* call = new EvalCall{connection, request.contains("seq") ? request["seq"] : Json()};
    // The script runs as a function body, so the value sent back is what it returns. A returned
    // promise is awaited.
    webkit_web_view_call_async_javascript_function(w->view(), js.c_str(), static_cast<gssize>(js.size()), nullptr,
                                                   nullptr, nullptr, nullptr, on_eval_done, call);
    return false;
  }
  if (op == "windows") {
    answer = ok(windows_state(shell));
  } else if (op == "answer") {
    const std::string kind = request.value("kind", std::string());
    const Json value = request.contains("value") ? request["value"] : Json();
    // Any kind other than "menu", including an empty one, goes to the dialogs, which may refuse
    // it.
    if (kind == "menu") {
      shell.menus().answer(value);
      answer = ok(nullptr);
    } else {
      auto done = shell.dialogs().answer(kind, value);
      answer = done ? ok(nullptr) : error(done.error());
    }
  } else if (op == "dialogs") {
    Json log = shell.dialogs().log();
    log["menus"] = shell.menus().log();
    answer = ok(std::move(log));
  } else if (op == "pointer") {
    // A missing or null x clears the override. {"x":10,"y":20} sets it. Any other shape is
    // rejected and leaves the override as it was.
    if (!request.contains("x") || request["x"].is_null()) {
      shell.set_pointer_override(std::nullopt);
      answer = ok(nullptr);
    } else if (request["x"].is_number() && request.contains("y") && request["y"].is_number()) {
      shell.set_pointer_override(PointerPosition{request["x"].get<double>(), request["y"].get<double>()});
      answer = ok(nullptr);
    } else {
      answer = error("pointer needs numbers x and y, or x null");
    }
  } else if (op == "tray") {
    const Json& id = request.contains("id") ? request["id"] : Json();
    if (!hook_points().tray) {
      answer = error("no tray icon");
    } else if (!id.is_null() && !id.is_string()) {
      answer = error("tray needs a text \"id\"");
    } else {
      // A missing or null id is passed as an empty string.
      auto done = hook_points().tray(request.value("action", std::string()), id.is_string() ? id.get<std::string>() : "");
      answer = done ? ok(*done) : error(done.error());
    }
  } else if (op == "loop") {
    // The longest gap between the main loop's beats since the last ask, in ms.
    Hook& h = hook();
    // The first ask starts a 10 ms timer that is never removed. Each beat records the largest gap
    // seen.
    if (h.beat == 0) {
      h.beat = g_timeout_add(10, [](gpointer) -> gboolean {
        const gint64 now = g_get_monotonic_time();
        hook().longest_gap = std::max(hook().longest_gap, now - hook().last_beat);
        hook().last_beat = now;
        return G_SOURCE_CONTINUE;
      }, nullptr);
    }
    const gint64 now = g_get_monotonic_time();
    // The first ask answers 0. Later asks answer the largest gap, or the time since the last beat
    // when that is longer, which catches a loop stalled right now. Example: after a 250 ms stall
    // this answers 250.0.
    answer = ok(h.last_beat == 0 ? 0.0 : static_cast<double>(std::max(h.longest_gap, now - h.last_beat)) / 1000.0);
    // The timing is reset, so each answer covers only the span since the previous ask.
    h.last_beat = now;
    h.longest_gap = 0;
  } else if (op == "spare") {
    answer = ok(Json{{"ready", shell.spare_ready()}});
  } else if (op == "state") {
    answer = hook_points().state ? ok(hook_points().state()) : error("no state");
  } else {
    answer = error("unknown op " + op);
  }
  return true;
}

void read_next(const ConnectionPtr& connection);

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  // Adopts the heap ConnectionPtr given to the async read, so the connection stays alive for this
  // callback.
  std::unique_ptr<ConnectionPtr> holder(static_cast<ConnectionPtr*>(data));
  ConnectionPtr connection = *holder;
  gsize length = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
  // Null means end of stream or a read error; no further read is started.
  if (line == nullptr) {
    connection->closed = true;
    return;
  }
  // A line that is not JSON becomes a discarded value, which handle answers with the "op" error.
  const Json request = Json::parse(line, nullptr, false);
  g_free(line);
  Json answer;
  bool now = true;
  // Errors such as a wrong type in get() become an error answer and do not unwind into GLib.
  try {
    now = handle(connection, request, answer);
  } catch (const std::exception& e) {
    answer = error(e.what());
  }
  if (now) {
    if (request.is_object() && request.contains("seq")) answer["seq"] = request["seq"];
    connection->send(std::move(answer));
  }
  // The next line is read only after this answer is written, so answers on one connection keep
  // request order. Eval answers can still come later, and the seq tells them apart.
  read_next(connection);
}

void read_next(const ConnectionPtr& connection) {
  if (connection->closed) return;
  g_data_input_stream_read_line_async(connection->input, G_PRIORITY_DEFAULT, nullptr, on_line,
                                      new ConnectionPtr(connection));
}

// The service's socket is referenced, so it outlives this signal. Returning TRUE marks the
// connection as handled.
gboolean on_incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer) {
  auto connection = std::make_shared<Connection>();
  connection->socket = G_SOCKET_CONNECTION(g_object_ref(socket));
  connection->input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket)));
  g_data_input_stream_set_newline_type(connection->input, G_DATA_STREAM_NEWLINE_TYPE_LF);
  read_next(connection);
  return TRUE;
}

}  // namespace

Result<bool> start_test_hook(Shell& shell) {
  const char* path = std::getenv("SORNEL_TEST_HOOK");
  // An unset or empty variable means no hook, which is not a failure.
  if (path == nullptr || *path == '\0') return false;
  hook().shell = &shell;
  // Removes whatever file is at the path, such as an old socket, so the address can be bound.
  g_unlink(path);
  GSocketAddress* address = g_unix_socket_address_new(path);
  hook().service = g_socket_service_new();
  GError* err = nullptr;
  const gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(hook().service), address,
                                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                                       nullptr, &err);
  g_object_unref(address);
  if (!added) {
    std::string text = std::string("test hook: ") + (err != nullptr ? err->message : "cannot listen");
    g_clear_error(&err);
    return fail(text);
  }
  // Connected before the service starts, so no client can arrive unhandled.
  g_signal_connect(hook().service, "incoming", G_CALLBACK(on_incoming), nullptr);
  g_socket_service_start(hook().service);
  return true;
}

}  // namespace sornel::shell
