#include "instance/second_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance/reader_tray.h"

namespace sornel::instance {
namespace {

struct Recorder {
  std::vector<std::string> calls;
  MainWindowRequests requests() {
    return {[this] { calls.push_back("unminimize"); }, [this] { calls.push_back("show"); },
            [this] { calls.push_back("focus"); }};
  }
};

struct Lock {
  autohide::AutoHideState state{true, true, true, true, 99};
  bool broken = false;
  autohide::StateAccess access() {
    return [this](const std::function<void(autohide::AutoHideState&)>& body) {
      if (broken) return false;
      body(state);
      return true;
    };
  }
};

TEST(ShowMainWindow, ClearsTheAutoHideStateAndShowsRestoredAndFocused) {
  Lock lock;
  Recorder window;
  show_main_window(window.requests(), lock.access());
  EXPECT_EQ(window.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_TRUE(lock.state.enabled) << "the option is kept";
  EXPECT_FALSE(lock.state.hidden);
  EXPECT_FALSE(lock.state.entered);
  EXPECT_FALSE(lock.state.menu_open);
  EXPECT_FALSE(lock.state.leave_since);
}

TEST(ShowMainWindow, ABrokenLockStillShowsTheWindow) {
  Lock lock;
  lock.broken = true;
  Recorder window;
  show_main_window(window.requests(), lock.access());
  EXPECT_EQ(window.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_TRUE(lock.state.hidden) << "left as it was";
}

TEST(ShowMainWindow, NoWindowNoChange) {
  Lock lock;
  show_main_window(std::nullopt, lock.access());
  EXPECT_TRUE(lock.state.entered);
}

TEST(SecondStart, QuitsOnlyForTheExactSwitchAnywhere) {
  struct Case {
    std::vector<std::string> arguments;
    bool quits;
  };
  const std::vector<Case> cases = {
      {{"/bin/sornel"}, false},
      {{}, false},
      {{"/bin/sornel", "--quit-for-update"}, true},
      {{"/bin/sornel", "a", "--quit-for-update", "b"}, true},
      {{"--quit-for-update"}, true},
      {{"/bin/sornel", "--QUIT-FOR-UPDATE"}, false},
      {{"/bin/sornel", "--quit-for-update=1"}, false},
      {{"/bin/sornel", " --quit-for-update"}, false},
  };
  for (const auto& c : cases) {
    int quits = 0;
    int shows = 0;
    handle_second_start({"/w", c.arguments}, [&] { ++quits; }, [&] { ++shows; });
    EXPECT_EQ(quits, c.quits ? 1 : 0) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(shows, c.quits ? 0 : 1) << ::testing::PrintToString(c.arguments);
  }
}

TEST(SecondStart, ASwitchSplitByABarStillQuits) {
  // "x|--quit-for-update" is forwarded unescaped and arrives as two arguments.
  int quits = 0;
  handle_second_start(split_payload(build_payload("/w", {"/bin/sornel", "x|--quit-for-update"})), [&] { ++quits; },
                      [] {});
  EXPECT_EQ(quits, 1);
}

TEST(ReaderTray, MenuAndActions) {
  const auto menu = reader_tray_menu();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].id, "show");
  EXPECT_EQ(menu[0].text, "打开阅读器");
  EXPECT_TRUE(menu[1].id.empty()) << "separator";
  EXPECT_EQ(menu[2].id, "quit");
  EXPECT_EQ(menu[2].text, "退出软件");
  EXPECT_EQ(tray_menu_action("show"), TrayAction::ShowMainWindow);
  EXPECT_EQ(tray_menu_action("quit"), TrayAction::Quit);
  EXPECT_EQ(tray_menu_action("Quit"), TrayAction::None);
  EXPECT_EQ(tray_menu_action(""), TrayAction::None);
}

}  // namespace
}  // namespace sornel::instance
