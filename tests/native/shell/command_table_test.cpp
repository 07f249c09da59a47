/*
 * Tests CommandTable dispatch through a Fixture that registers six commands, each with a typed
 * argument list and a RunsOn choice, and calls them through an InlineExecutor so every answer
 * arrives before dispatch returns. The tests check four things. Bad names and badly typed
 * arguments are refused before any command body runs or reaches a pool. Each command runs where
 * its RunsOn says. A success answer is the result's JSON text. A command that fails or throws
 * still yields exactly one failed answer.
 */
#include "shell/command_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sornel::shell {
namespace {

// Runs pool tasks at once, on the calling thread, and counts them.
class InlineExecutor : public CommandExecutor {
 public:
  // Runs the task synchronously and passes its result straight to answer. dispatch has therefore
  // answered by the time it returns, and pool_tasks counts the hand-offs.
  void run_on_pool(std::function<shell::AnswerText()> task, shell::AnswerFn answer) override {
    ++pool_tasks;
    answer(task());
  }
  // Works like run_on_pool but keeps its own counter, so a test can tell a FetchPool command from
  // a WorkerPool one.
  void run_on_fetch_pool(std::function<shell::AnswerText()> task, shell::AnswerFn answer) override {
    ++fetch_tasks;
    answer(task());
  }
  int pool_tasks = 0;
  int fetch_tasks = 0;
};

// Each test builds a fresh Fixture. runs counts command bodies that actually executed, and
// last_label keeps the window label that "flag" last saw.
struct Fixture {
  CommandTable table;
  InlineExecutor executor;
  int runs = 0;
  std::string last_label;

  Fixture() {
    // "echo_text" and "download" have the same body and differ only in RunsOn, so the routing test
    // can compare the two executor counters.
    table.add({"echo_text", {{"url", ArgType::Text}}, RunsOn::WorkerPool, [this](const Json& a, const CallContext&) {
                 ++runs;
                 return Result<Json>(a["url"]);
               }});
    table.add({"download", {{"url", ArgType::Text}}, RunsOn::FetchPool, [this](const Json& a, const CallContext&) {
                 ++runs;
                 return Result<Json>(a["url"]);
               }});
    // Records the CallContext label, so a test can check that the label passed to call reaches the
    // command.
    table.add({"flag", {{"open", ArgType::Boolean}}, RunsOn::MainThread, [this](const Json& a, const CallContext& c) {
                 ++runs;
                 last_label = c.window_label;
                 return Result<Json>(a["open"]);
               }});
    table.add({"count", {{"paths", ArgType::TextList}}, RunsOn::MainThread, [this](const Json& a, const CallContext&) {
                 ++runs;
                 return Result<Json>(a["paths"].size());
               }});
    // "fails" returns a failed result, while "throws" raises an exception. Together they test that
    // dispatch turns both into a single failed answer.
    table.add({"fails", {}, RunsOn::MainThread, [this](const Json&, const CallContext&) -> Result<Json> {
                 ++runs;
                 return fail("网址格式不正确。");
               }});
    table.add({"throws", {}, RunsOn::MainThread, [this](const Json&, const CallContext&) -> Result<Json> {
                 ++runs;
                 throw std::runtime_error("boom");
               }});
  }

  // Dispatches and returns the one answer; fails the test on zero or two answers.
  AnswerText call(const std::string& name, const Json& args, const std::string& label = "main") {
    // out starts as a failure, so a missing answer also leaves a failed result behind, in addition
    // to the count check below.
    int answers = 0;
    AnswerText out = fail("no answer");
    // The callback captures locals by reference, which relies on InlineExecutor answering before
    // dispatch returns.
    table.dispatch(name, args, CallContext{label}, executor, [&](AnswerText r) {
      ++answers;
      out = std::move(r);
    });
    EXPECT_EQ(answers, 1) << name;
    return out;
  }
};

TEST(CommandTable, RefusesBadCallsBeforeRunning) {
  struct Case {
    const char* name;
    Json args;
    const char* expected;
  };
  // Command names and argument keys are case-sensitive ("Flag", "URL"). A null counts as a missing
  // argument, and "true" and 1 are not coerced to a boolean. Args that are an array or a string
  // count as missing the argument. A list is refused if any element is not text.
  const Case cases[] = {
      {"nope", Json::object(), "未知命令：nope。"},
      {"Flag", {{"open", true}}, "未知命令：Flag。"},
      {"flag", Json::object(), "命令 flag 缺少参数 open。"},
      {"flag", {{"open", nullptr}}, "命令 flag 缺少参数 open。"},
      {"flag", {{"open", "true"}}, "命令 flag 的参数 open 应为布尔值。"},
      {"flag", {{"open", 1}}, "命令 flag 的参数 open 应为布尔值。"},
      {"flag", Json::array({true}), "命令 flag 缺少参数 open。"},
      {"flag", "open", "命令 flag 缺少参数 open。"},
      {"echo_text", {{"url", 5}}, "命令 echo_text 的参数 url 应为文本。"},
      {"echo_text", {{"URL", "x"}}, "命令 echo_text 缺少参数 url。"},
      {"count", {{"paths", "a"}}, "命令 count 的参数 paths 应为文本列表。"},
      {"count", {{"paths", Json::array({"a", 1})}}, "命令 count 的参数 paths 应为文本列表。"},
  };
  for (const auto& c : cases) {
    // A new Fixture per case makes the runs and pool_tasks checks below start from zero.
    Fixture f;
    auto result = f.call(c.name, c.args);
    ASSERT_FALSE(result.ok()) << c.name << " " << c.args.dump();
    EXPECT_EQ(result.error(), c.expected) << c.args.dump();
    EXPECT_EQ(f.runs, 0) << c.name << " ran";
    EXPECT_EQ(f.executor.pool_tasks, 0) << c.name << " reached the pool";
  }
}

TEST(CommandTable, RunsWhereTheCommandRuns) {
  Fixture f;
  // The unknown "extra" key is ignored. The answer is the url's JSON text, quotes included.
  auto text = f.call("echo_text", {{"url", "http://a/"}, {"extra", 1}});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "\"http://a/\"");
  EXPECT_EQ(f.executor.pool_tasks, 1);

  // "flag" runs on the main thread, so pool_tasks stays at the 1 left by echo_text.
  auto flag = f.call("flag", {{"open", false}}, "tool-3");
  ASSERT_TRUE(flag.ok());
  EXPECT_EQ(*flag, "false");
  EXPECT_EQ(f.last_label, "tool-3");
  EXPECT_EQ(f.executor.pool_tasks, 1);

  // An empty array is a valid TextList, and its size 0 is answered as the text "0".
  auto count = f.call("count", {{"paths", Json::array()}});
  ASSERT_TRUE(count.ok());
  EXPECT_EQ(*count, "0");

  // A download goes to the threads kept for downloads, and only there.
  auto download = f.call("download", {{"url", "http://b/"}});
  ASSERT_TRUE(download.ok());
  EXPECT_EQ(*download, "\"http://b/\"");
  EXPECT_EQ(f.executor.fetch_tasks, 1);
  EXPECT_EQ(f.executor.pool_tasks, 1);
}

TEST(CommandTable, AnswersAreTheResultsJsonText) {
  struct Case {
    Json value;
    const char* text;
  };
  const Case cases[] = {
      {Json{{"title", "第一章"}, {"url", "http://a/1"}}, R"({"title":"第一章","url":"http://a/1"})"},  // keys keep their order
      {Json{{"z", 1}, {"a", nullptr}}, R"({"z":1,"a":null})"},
      {Json("a\xff" "b"), "\"a\xef\xbf\xbd" "b\""},  // a byte that is not UTF-8 becomes U+FFFD
      {Json("\"\n"), R"("\"\n")"},
  };
  for (const auto& c : cases) {
    // Each value must serialise to exactly the expected text, with keys in insertion order,
    // escaped quotes and newlines, and invalid UTF-8 replaced.
    auto text = answer_text(c.value);
    ASSERT_TRUE(text.ok()) << c.text;
    EXPECT_EQ(*text, c.text);
  }
  // A failed result passes through answer_text with its message unchanged.
  auto failed = answer_text(fail("网址格式不正确。"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "网址格式不正确。");
}

TEST(CommandTable, FailuresAreOneMessageText) {
  Fixture f;
  auto failed = f.call("fails", Json::object());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "网址格式不正确。");

  // A defect in a command still gets its caller an answer.
  auto thrown = f.call("throws", Json::object());
  ASSERT_FALSE(thrown.ok());
  // The exception's what() text follows a fixed prefix in the message.
  EXPECT_EQ(thrown.error(), "内部错误：boom");
}

}  // namespace
}  // namespace sornel::shell
