#include "app/commands.h"

#include <gtest/gtest.h>

namespace sornel::app {
namespace {

using shell::Json;

// A window that records what was asked of it.
class FakeWindow : public autohide::WindowAccess {
 public:
  explicit FakeWindow(int* requests) : requests_(requests) {}
  Result<bool> is_minimized() override { return count(false); }
  Result<bool> is_visible() override { return count(true); }
  Result<autohide::Point> outer_position() override { return (++*requests_, autohide::Point{0, 0}); }
  Result<autohide::Size> outer_size() override { return (++*requests_, autohide::Size{900, 40}); }
  Result<autohide::Point> pointer_position() override { return (++*requests_, autohide::Point{1, 1}); }
  Result<autohide::Done> show() override { return (++*requests_, autohide::Done{}); }
  Result<autohide::Done> hide() override { return (++*requests_, autohide::Done{}); }

 private:
  bool count(bool v) {
    ++*requests_;
    return v;
  }
  int* requests_;
};

class NoPool : public shell::CommandExecutor {
 public:
  void run_on_pool(std::function<Result<Json>()>, std::function<void(Result<Json>)> answer) override {
    ++tasks;
    answer(fail("not in this test"));
  }
  int tasks = 0;
};

struct Program {
  shell::CommandTable table;
  AppState state;
  NoPool pool;
  int window_requests = 0;
  int lookups = 0;

  Program() {
    register_commands(table, state, [this](const std::string&) {
      ++lookups;
      return std::make_unique<FakeWindow>(&window_requests);
    });
  }

  Result<Json> call(const std::string& name, const Json& args, const std::string& label = "main") {
    Result<Json> out = fail("no answer");
    table.dispatch(name, args, shell::CallContext{label}, pool, [&](Result<Json> r) { out = std::move(r); });
    return out;
  }
};

TEST(Commands, TheTableHasTheSixCommandsWithTheirArguments) {
  Program p;
  const std::pair<const char*, Json> good[] = {
      {"fetch_page", {{"url", "http://a/"}}},
      {"fetch_catalog", {{"url", "http://a/"}}},
      {"read_text_file", {{"path", "/nonexistent/x.txt"}}},
      {"existing_files", {{"paths", Json::array()}}},
      {"set_auto_hide_on_mouse_leave", {{"enabled", false}}},
      {"set_auto_hide_menu_open", {{"open", false}}},
  };
  for (const auto& [name, args] : good) EXPECT_TRUE(p.table.resolve(name, args).ok()) << name;
  // The two downloads and the file read go to the pool (a slow file never
  // freezes the window); the rest answer inside the call.
  p.call("fetch_page", {{"url", "http://a/"}});
  p.call("fetch_catalog", {{"url", "http://a/"}});
  p.call("read_text_file", {{"path", "/nonexistent/x.txt"}});
  EXPECT_EQ(p.pool.tasks, 3);
  p.call("existing_files", {{"paths", Json::array()}});
  EXPECT_EQ(p.pool.tasks, 3);
}

TEST(Commands, RefusedCallsChangeNothing) {
  Program p;
  const std::pair<const char*, Json> bad[] = {
      {"set_auto_hide_menu_open", Json::object()},
      {"set_auto_hide_menu_open", {{"open", "true"}}},
      {"set_auto_hide_on_mouse_leave", {{"enabled", "yes"}}},
      {"set_auto_hide_on_mouse_leave", {{"open", true}}},
      {"set_auto_hide", {{"enabled", true}}},
      {"fetch_page", {{"url", Json::array({"http://a/"})}}},
  };
  const std::string before = to_json(p.state).dump();
  for (const auto& [name, args] : bad) {
    auto r = p.call(name, args);
    EXPECT_FALSE(r.ok()) << name << " " << args.dump();
  }
  EXPECT_EQ(to_json(p.state).dump(), before);
  EXPECT_EQ(p.window_requests, 0);
  EXPECT_EQ(p.lookups, 0);
  EXPECT_EQ(p.pool.tasks, 0);
}

TEST(Commands, AutoHideCommandsActOnTheSharedState) {
  Program p;
  ASSERT_TRUE(p.call("set_auto_hide_on_mouse_leave", {{"enabled", true}}).ok());
  ASSERT_TRUE(p.call("set_auto_hide_menu_open", {{"open", true}}).ok());
  auto json = to_json(p.state);
  EXPECT_EQ(json["auto_hide"]["enabled"], true);
  EXPECT_EQ(json["auto_hide"]["menu_open"], true);

  auto from_tool = p.call("set_auto_hide_menu_open", {{"open", false}}, "tool-1");
  ASSERT_FALSE(from_tool.ok());
  EXPECT_EQ(from_tool.error(), "仅主阅读窗口可设置自动隐藏。");
  EXPECT_EQ(to_json(p.state)["auto_hide"]["menu_open"], true);
}

TEST(Commands, ABrokenLockMakesTheAutoHideCommandsFail) {
  Program p;
  try {
    p.state.auto_hide.with([](autohide::AutoHideState&) { throw std::runtime_error("abrupt"); });
  } catch (const std::runtime_error&) {
  }
  for (const auto& [name, args] : {std::pair{"set_auto_hide_on_mouse_leave", Json{{"enabled", true}}},
                                   std::pair{"set_auto_hide_menu_open", Json{{"open", true}}}}) {
    auto r = p.call(name, args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "自动隐藏状态暂时不可用。");
  }
}

}  // namespace
}  // namespace sornel::app
