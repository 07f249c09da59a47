#pragma once
// The named commands the pages may call. The table checks a call (known
// name, every argument present with its type) before anything runs, so a bad
// call is refused with the shell's own wording and never reaches a command.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

using Json = nlohmann::ordered_json;

enum class ArgType { Text, Boolean, TextList, Count };  // Count: a whole number from 0

enum class RunsOn {
  MainThread,  // inside the call
  WorkerPool,  // the call returns at once; the answer comes when the task ends
  FetchPool,   // the same, on threads kept for page downloads
};

struct ArgSpec {
  std::string name;
  ArgType type;
  bool optional = false;  // may be absent or null; checked for its type when given
};

// Who is calling: commands that act on the caller's window get its label.
struct CallContext {
  std::string window_label;
};

// Runs with arguments already checked against the command's `args`.
using CommandFn = std::function<Result<Json>(const Json& args, const CallContext& context)>;

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  RunsOn runs_on = RunsOn::MainThread;
  CommandFn run;
};

// A call's answer as it goes to the page: the result as JSON text, or the
// failure's message. A pool command's text is made on the pool: for a long
// list, building it (and freeing the values) would hold the main loop.
using AnswerText = Result<std::string>;
using AnswerFn = std::function<void(AnswerText)>;

// The JSON text of a command's result; bytes that are not UTF-8 are replaced.
AnswerText answer_text(const Result<Json>& result);

// Where a call's work runs and how its one answer is delivered.
class CommandExecutor {
 public:
  virtual ~CommandExecutor() = default;
  // Runs `task` on the worker pool; its answer is handed to `answer` on the main thread.
  virtual void run_on_pool(std::function<AnswerText()> task, AnswerFn answer) = 0;
  // The same for a page download, on threads no other work takes.
  virtual void run_on_fetch_pool(std::function<AnswerText()> task, AnswerFn answer) {
    run_on_pool(std::move(task), std::move(answer));
  }
};

class CommandTable {
 public:
  void add(CommandSpec spec);

  // The command to run, or the shell's refusal when the name is unknown or an
  // argument is missing or of the wrong type.
  Result<const CommandSpec*> resolve(const std::string& name, const Json& args) const;

  // Resolves the call and runs it where the command runs; `answer` is called
  // exactly once (on the calling thread for main-thread commands and
  // refusals, through the executor for pool commands).
  void dispatch(const std::string& name, const Json& args, const CallContext& context, CommandExecutor& executor,
                AnswerFn answer) const;

 private:
  std::vector<CommandSpec> commands_;
};

// A failure text for an exception that escaped a command: commands report
// errors as values, so this only happens on a defect.
std::string unexpected_failure_text(const char* what);

}  // namespace sornel::shell
