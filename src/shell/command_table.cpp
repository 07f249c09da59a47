/*
 * Checks each page call against a table of command specs, then either runs it inline or hands it
 * to a CommandExecutor as a task, and turns its result into compact JSON text. An exception thrown
 * by a command is caught and becomes a failure carrying the internal-error prefix. Either way the
 * outcome reaches the page as an AnswerText through the `answer` callback.
 */
#include "shell/command_table.h"

#include <cstdint>
#include <exception>

namespace sornel::shell {

namespace {

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::Text:
      return "文本";
    case ArgType::Boolean:
      return "布尔值";
    case ArgType::TextList:
      return "文本列表";
    case ArgType::Count:
      return "非负整数";
  }
  return "?";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::Text:
      return value.is_string();
    case ArgType::Boolean:
      return value.is_boolean();
    case ArgType::TextList:
      if (!value.is_array()) return false;
      for (const auto& item : value) {
        if (!item.is_string()) return false;
      }
      return true;
    case ArgType::Count:
      // Accepts unsigned numbers and signed integers from 0 upward; a float such as 3.0 is refused
      // because its JSON type is not an integer.
      return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
  }
  return false;
}

Result<Json> run_guarded(const CommandSpec& spec, const Json& args, const CallContext& context) {
  try {
    return spec.run(args, context);
  } catch (const std::exception& e) {
    return fail(unexpected_failure_text(e.what()));
  } catch (...) {
    return fail(unexpected_failure_text("unknown"));
  }
}

}  // namespace

std::string unexpected_failure_text(const char* what) { return std::string("内部错误：") + what; }

AnswerText answer_text(const Result<Json>& result) {
  if (!result) return fail(result.error());
  try {
    // An indent of -1 gives compact text, and the replace handler turns invalid UTF-8 inside
    // strings into U+FFFD instead of throwing.
    return result->dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fail(unexpected_failure_text(e.what()));
  }
}

void CommandTable::add(CommandSpec spec) { commands_.push_back(std::move(spec)); }

Result<const CommandSpec*> CommandTable::resolve(const std::string& name, const Json& args) const {
  const CommandSpec* found = nullptr;
  for (const auto& spec : commands_) {
    // The loop has no break, so when two specs share a name the one added last wins.
    if (spec.name == name) found = &spec;
  }
  if (found == nullptr) return fail("未知命令：" + name + "。");
  for (const auto& arg : found->args) {
    // contains is tested before operator[]. Short-circuiting means a missing key is never looked
    // up through the const operator[], which expects the key to exist.
    if (!args.is_object() || !args.contains(arg.name) || args[arg.name].is_null()) {
      // An optional argument may be skipped only when args is an object or null. If args is any
      // other value, such as an array, even optional arguments count as missing.
      if (arg.optional && (args.is_object() || args.is_null())) continue;
      return fail("命令 " + name + " 缺少参数 " + arg.name + "。");
    }
    if (!has_type(args[arg.name], arg.type)) {
      return fail("命令 " + name + " 的参数 " + arg.name + " 应为" + type_name(arg.type) + "。");
    }
  }
  return found;
}

void CommandTable::dispatch(const std::string& name, const Json& args, const CallContext& context,
                            CommandExecutor& executor, AnswerFn answer) const {
  auto resolved = resolve(name, args);
  if (!resolved) {
    answer(fail(resolved.error()));
    return;
  }
  const CommandSpec* spec = *resolved;
  if (spec->runs_on == RunsOn::MainThread) {
    answer(answer_text(run_guarded(*spec, args, context)));
    return;
  }
  // The task owns copies: the call's JSON and context are gone once we return.
  auto task = [spec, args, context] { return answer_text(run_guarded(*spec, args, context)); };
  if (spec->runs_on == RunsOn::FetchPool) {
    executor.run_on_fetch_pool(std::move(task), std::move(answer));
  } else {
    executor.run_on_pool(std::move(task), std::move(answer));
  }
}

}  // namespace sornel::shell
