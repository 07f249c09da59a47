/*
 * Shows GTK message boxes and native file choosers and delivers one answer per dialog through a
 * heap record (OpenMessage or OpenFile). That record ties a GTK signal handler to its owner and to
 * the caller's callback. Every request is first added to a log, and the answer test hook either
 * closes the dialog that is currently open or queues a value for the next dialog of that kind.
 * When a dialog closes, its handler moves the callback out, unlinks the record from Dialogs, and
 * deletes it before calling the callback. A callback that opens a new dialog therefore finds the
 * bookkeeping already updated.
 */
#include "shell/dialogs.h"

#include <algorithm>
#include <cctype>

#include <gtk/gtk.h>

#include "shell/window.h"
#include "text/page_path.h"

namespace sornel::shell {

using Json = nlohmann::ordered_json;

std::vector<std::string> extension_patterns(const std::vector<std::string>& extensions) {
  std::vector<std::string> patterns;
  for (const auto& extension : extensions) {
    // Empty extensions add no pattern, and a lone "*" passes through unchanged as a match-all
    // pattern.
    if (extension.empty()) continue;
    if (extension == "*") {
      patterns.emplace_back("*");
      continue;
    }
    std::string pattern = "*.";
    for (unsigned char c : extension) {
      // isalpha follows the C locale, so only ASCII letters get both cases; bytes of a multibyte
      // UTF-8 name are copied as they are.
      if (std::isalpha(c)) {
        pattern += '[';
        pattern += static_cast<char>(std::tolower(c));
        pattern += static_cast<char>(std::toupper(c));
        pattern += ']';
      } else if (c == '*' || c == '?' || c == '[' || c == ']') {
        pattern += '[';
        pattern += static_cast<char>(c);
        pattern += ']';
      } else {
        pattern += static_cast<char>(c);
      }
    }
    patterns.push_back(pattern);
  }
  return patterns;
}

struct Dialogs::OpenMessage {
  Dialogs* owner = nullptr;
  GtkWidget* dialog = nullptr;
  Answer answer;
};

struct Dialogs::OpenFile {
  Dialogs* owner = nullptr;
  GtkFileChooserNative* chooser = nullptr;
  Answer answer;
};

namespace {

// Any response, including closing the window, destroys the box; the destroy handler is what
// answers the caller.
void on_message_response(GtkDialog* dialog, int, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// Also reached when the parent window goes first: the caller still gets its answer.
void on_message_destroy(GtkWidget*, gpointer data) {
  auto* open = static_cast<Dialogs::OpenMessage*>(data);
  // The callback is moved out first because open is deleted before it runs. A message box always
  // answers null, whatever button or event closed it.
  Dialogs::Answer answer = std::move(open->answer);
  open->owner->message_closed(open);
  delete open;
  answer(Json(nullptr));
}

// This is an idle callback for a queued test answer. It holds the reference taken when it was
// scheduled, so the pointer remains valid even if the box is destroyed first.
gboolean close_message(gpointer data) {
  auto* dialog = static_cast<GtkWidget*>(data);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  g_object_unref(dialog);
  return G_SOURCE_REMOVE;
}

void finish_file(Dialogs::OpenFile* open, Json value) {
  Dialogs::Answer answer = std::move(open->answer);
  open->owner->file_closed(open);
  // This releases the reference returned by gtk_file_chooser_native_new; the native chooser is not
  // a widget and nothing else frees it.
  g_object_unref(open->chooser);
  delete open;
  answer(std::move(value));
}

void on_file_response(GtkNativeDialog* native, int response, gpointer data) {
  // Cancelling or closing the chooser, or getting no filename back, answers null.
  Json value = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    // A name that is not UTF-8 goes as the address that comes back to its bytes.
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native));
    if (path != nullptr) value = text::path_for_page(path);
    g_free(path);
  }
  finish_file(static_cast<Dialogs::OpenFile*>(data), std::move(value));
}

void answer_later(Dialogs::Answer answer, Json value) {
  // A queued test answer is delivered from the idle loop, so the caller gets it after choose_file
  // returns, just as with a real dialog. The heap pair is freed by the callback after use.
  g_idle_add(
      [](gpointer data) {
        auto* pending = static_cast<std::pair<Dialogs::Answer, Json>*>(data);
        pending->first(pending->second);
        delete pending;
        return G_SOURCE_REMOVE;
      },
      new std::pair<Dialogs::Answer, Json>(std::move(answer), std::move(value)));
}

}  // namespace

void Dialogs::message(Window* parent, const std::string& text, const std::string& title, const std::string& kind,
                      Answer answer) {
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (kind == "warning") {
    type = GTK_MESSAGE_WARNING;
  } else if (kind == "error") {
    type = GTK_MESSAGE_ERROR;
  } else if (kind != "info") {
    // An unknown kind is refused at once, before anything is logged or shown.
    return answer(fail("消息框类型不正确：" + kind));
  }
  messages_.push_back({{"title", title}, {"text", text}, {"kind", kind}});

  GtkWidget* dialog =
      gtk_message_dialog_new(parent != nullptr ? parent->gtk() : nullptr,
                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Sornel" : title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  auto* open = new OpenMessage{this, dialog, std::move(answer)};
  open_messages_.push_back(open);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_message_destroy), open);
  gtk_widget_show(dialog);
  // A queued test answer closes this box on the next idle pass. The queued value itself is
  // dropped, since a message box answers null either way.
  if (!queued_messages_.empty()) {
    queued_messages_.pop_front();
    g_idle_add(close_message, g_object_ref(dialog));
  }
}

void Dialogs::notice(const std::string& text, const std::string& title, GtkWidget* moot_when_mapped) {
  messages_.push_back({{"title", title}, {"text", text}, {"kind", "info"}});
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                             "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Sornel" : title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // A notice has no OpenMessage record, so answer("message") never reaches it and nobody is told
  // when it closes.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  if (moot_when_mapped != nullptr) {
    // The dialog is destroyed as soon as that widget is mapped. g_signal_connect_object drops the
    // connection automatically once the dialog is gone.
    g_signal_connect_object(moot_when_mapped, "map", G_CALLBACK(gtk_widget_destroy), dialog, G_CONNECT_SWAPPED);
  }
  gtk_widget_show(dialog);
}

void Dialogs::open_file(Window* parent, const std::string& title, const Json& filters, Answer answer) {
  choose_file(parent, title, nullptr, filters, std::move(answer));
}

void Dialogs::save_file(Window* parent, const std::string& title, const std::string& default_name, const Json& filters,
                        Answer answer) {
  choose_file(parent, title, &default_name, filters, std::move(answer));
}

void Dialogs::choose_file(Window* parent, const std::string& title, const std::string* save_name, const Json& filters,
                          Answer answer) {
  // The whole filter list is checked before anything is logged, so a malformed request leaves no
  // entry in files_.
  if (!filters.is_array()) return answer(fail("文件筛选应为列表。"));
  for (const auto& filter : filters) {
    if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string() ||
        !filter.contains("extensions") || !filter["extensions"].is_array()) {
      return answer(fail("文件筛选应为 {name, extensions}。"));
    }
    for (const auto& e : filter["extensions"]) {
      if (!e.is_string()) return answer(fail("文件扩展名应为文本。"));
    }
  }
  Json logged = {{"title", title}, {"filters", filters}};
  if (save_name != nullptr) logged["save"] = *save_name;
  files_.push_back(std::move(logged));
  // Queued test answers are used even while a real chooser is open, and such calls never touch
  // open_file_.
  if (!queued_files_.empty()) {
    Json value = queued_files_.front();
    queued_files_.pop_front();
    return answer_later(std::move(answer), std::move(value));
  }
  // Only one real chooser may be open at a time; a second request fails instead of waiting.
  if (open_file_ != nullptr) return answer(fail("已有一个选择文件的对话框。"));

  const bool saving = save_name != nullptr;
  const char* fallback_title = saving ? "保存文件" : "打开文件";
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? fallback_title : title.c_str(), parent != nullptr ? parent->gtk() : nullptr,
      saving ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, saving ? "保存" : "打开", "取消");
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!save_name->empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), save_name->c_str());
  }
  for (const auto& filter : filters) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, filter["name"].get<std::string>().c_str());
    for (const auto& pattern : extension_patterns(filter["extensions"].get<std::vector<std::string>>())) {
      gtk_file_filter_add_pattern(f, pattern.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* open = new OpenFile{this, chooser, std::move(answer)};
  open_file_ = open;
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_response), open);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

Result<bool> Dialogs::answer(const std::string& kind, const Json& value) {
  if (kind == "message") {
    if (!open_messages_.empty()) {
      // The oldest open box gets an OK response. Its handlers then destroy it, remove it from
      // open_messages_ and answer its caller.
      gtk_dialog_response(GTK_DIALOG(open_messages_.front()->dialog), GTK_RESPONSE_OK);
    } else {
      queued_messages_.push_back(value);
    }
    return true;
  }
  if (kind == "file") {
    if (!value.is_null() && !value.is_string()) return fail("file answer must be a path or null");
    if (open_file_ != nullptr) {
      OpenFile* open = open_file_;
      // The response handler is disconnected first so that hiding the chooser cannot finish the
      // same record a second time. The test value is passed on as given, without conversion
      // through path_for_page.
      g_signal_handlers_disconnect_by_data(open->chooser, open);
      gtk_native_dialog_hide(GTK_NATIVE_DIALOG(open->chooser));
      finish_file(open, value);
    } else {
      queued_files_.push_back(value);
    }
    return true;
  }
  return fail("unknown dialog kind: " + kind);
}

Json Dialogs::log() const { return {{"messages", messages_}, {"files", files_}}; }

void Dialogs::message_closed(OpenMessage* message) {
  open_messages_.erase(std::remove(open_messages_.begin(), open_messages_.end(), message), open_messages_.end());
}

void Dialogs::file_closed(OpenFile* file) {
  // The pointer is cleared only when it still names this record, so closing a stale record does
  // not forget a newer chooser.
  if (open_file_ == file) open_file_ = nullptr;
}

}  // namespace sornel::shell
