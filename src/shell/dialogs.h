#pragma once
// Native message boxes (info, warning, error) and the open- and save-file dialogs. Each
// answers its caller once, when it is closed.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

class Window;

// Shell patterns for one filter's extensions, matching any letter case
// ("txt" -> "*.[tT][xX][tT]"); "*" matches everything.
std::vector<std::string> extension_patterns(const std::vector<std::string>& extensions);

class Dialogs {
 public:
  using Answer = std::function<void(Result<nlohmann::ordered_json>)>;
  struct OpenMessage;
  struct OpenFile;

  void message(Window* parent, const std::string& text, const std::string& title, const std::string& kind,
               Answer answer);
  void open_file(Window* parent, const std::string& title, const nlohmann::ordered_json& filters, Answer answer);
  // Asks where to write a file, starting from `default_name`; confirms before
  // an existing file is replaced. Test answers come from the same queue as
  // the open dialog's.
  void save_file(Window* parent, const std::string& title, const std::string& default_name,
                 const nlohmann::ordered_json& filters, Answer answer);
  // An information box that waits for nobody: it closes with its button, or
  // by itself once `moot_when_mapped` is on screen again. Logged like a
  // message box; test answers never close it.
  void notice(const std::string& text, const std::string& title, GtkWidget* moot_when_mapped);

  // Test hook: close the open message box or file dialog of that kind with
  // `value`, or the next one shown.
  Result<bool> answer(const std::string& kind, const nlohmann::ordered_json& value);
  // {"messages": [{title, text, kind}], "files": [{title, filters}, or for a save {title, filters, save: name}]}
  nlohmann::ordered_json log() const;

  void message_closed(OpenMessage* message);
  void file_closed(OpenFile* file);

 private:
  void choose_file(Window* parent, const std::string& title, const std::string* save_name,
                   const nlohmann::ordered_json& filters, Answer answer);

  std::vector<OpenMessage*> open_messages_;
  OpenFile* open_file_ = nullptr;
  std::deque<nlohmann::ordered_json> queued_messages_;
  std::deque<nlohmann::ordered_json> queued_files_;
  nlohmann::ordered_json messages_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json files_ = nlohmann::ordered_json::array();
};

}  // namespace sornel::shell
