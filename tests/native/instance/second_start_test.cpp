/*
 * Tests what the running reader does with a forwarded start. show_main_window restores, shows and
 * focuses the window and clears the auto-hide state under its lock. handle_second_start picks
 * quit, toggle, open-then-show or show from the arguments or the sender's paths.
 * read_start_request finds which arguments name files, and reader_tray_menu and tray_menu_action
 * map the tray menu's ids to actions. Recorders of the calls stand in for the real window and
 * actions.
 */
#include "instance/second_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "instance/reader_tray.h"
#include "temp_dir.h"

namespace sornel::instance {
namespace {

// Records each window request by name, so a test can check their order.
struct Recorder {
  std::vector<std::string> calls;
  MainWindowRequests requests() {
    return {[this] { calls.push_back("unminimize"); }, [this] { calls.push_back("show"); },
            [this] { calls.push_back("focus"); }};
  }
};

// Stands in for the locked auto-hide state: access() runs the given body on the state and returns
// true, or, when broken, returns false without running it.
struct Lock {
  // Every field starts set, so a test can see which ones show_main_window clears.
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
  // The window is unminimized before it is shown, and focused last.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"unminimize", "show", "focus"}));
  // Only the auto-hide option itself survives; hidden, entered, menu_open and leave_since are all
  // cleared.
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
  // A failing lock does not stop the window requests; the state is simply left untouched.
  EXPECT_TRUE(lock.state.hidden) << "left as it was";
}

TEST(ShowMainWindow, NoWindowNoChange) {
  Lock lock;
  // Without window requests the state is not touched either.
  show_main_window(std::nullopt, lock.access());
  EXPECT_TRUE(lock.state.entered);
}

// Which of the second-start actions ran, in order.
struct Actions {
  std::vector<std::string> calls;
  std::vector<std::string> files;
  // The callbacks come in the order quit, show, toggle, open; open also keeps the files it was
  // given.
  SecondStartActions get() {
    return {[this] { calls.push_back("quit"); }, [this] { calls.push_back("show"); },
            [this] { calls.push_back("toggle"); },
            [this](const std::vector<std::string>& f) {
              calls.push_back("open");
              files = f;
            }};
  }
};

TEST(SecondStart, QuitsOnlyForTheExactSwitchAnywhere) {
  struct Case {
    std::vector<std::string> arguments;
    bool quits;
  };
  // Only an argument equal to "--quit-for-update" counts, at any position including the first. A
  // different case, a value after '=' or a leading space makes it an ordinary argument. Without it
  // the start just shows the window, even with no arguments at all.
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
    Actions actions;
    handle_second_start({"/w", c.arguments}, actions.get());
    // Exactly one action is expected in each case.
    EXPECT_EQ(actions.calls, std::vector<std::string>{c.quits ? "quit" : "show"}) << ::testing::PrintToString(c.arguments);
  }
}

TEST(SecondStart, ASwitchSplitByABarStillQuits) {
  // "x|--quit-for-update" is forwarded unescaped and arrives as two arguments.
  Actions actions;
  // The payload cuts at the bar, so the switch becomes an argument of its own and quits.
  handle_second_start(split_payload(build_payload("/w", {"/bin/sornel", "x|--quit-for-update"})), actions.get());
  EXPECT_EQ(actions.calls, std::vector<std::string>{"quit"});
}

TEST(SecondStart, TogglesOpensOrShows) {
  testing::TempDir dir;
  const std::string book = dir.path() + "/书 1.txt";
  // A real file, with a space and non-ASCII letters in its name, inside the start's folder.
  std::ofstream(book) << "第一章\n";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> calls;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {{"/bin/sornel", "--toggle"}, {"toggle"}, {}},
      {{"/bin/sornel", "--toggle", "--quit-for-update"}, {"quit"}, {}},
      {{"/bin/sornel", "--TOGGLE"}, {"show"}, {}},
      {{"--toggle"}, {"show"}, {}},  // the program path is not a switch
      {{"/bin/sornel", "书 1.txt"}, {"open", "show"}, {book}},
      {{"/bin/sornel", "--toggle", "./sub/../书 1.txt"}, {"open", "show"}, {book}},
      {{"/bin/sornel", "file://" + dir.path() + "/%E4%B9%A6%201.txt"}, {"open", "show"}, {book}},
  };
  for (const auto& c : cases) {
    Actions actions;
    handle_second_start({dir.path(), c.arguments}, actions.get());
    EXPECT_EQ(actions.calls, c.calls) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(actions.files, c.files) << ::testing::PrintToString(c.arguments);
  }
}

// The sender's own list stands in for what the split payload names: a "|"
// or a byte that is not UTF-8 in a path would otherwise lose the file.
TEST(SecondStart, TheSendersPathsStandInForTheArguments) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::vector<std::string>> paths;
    std::vector<std::string> calls;
    std::vector<std::string> files;
  };
  const std::string odd = "/books/\xb6\xc1|a.txt";
  // When paths is set it replaces whatever files the arguments name, even as an empty list; quit
  // still outranks it, and with no list the arguments are resolved against /w, where the missing
  // b.txt still counts for its ".txt".
  const std::vector<Case> cases = {
      {"a bar in the name", {"/bin/sornel", "books/a", "b.txt"}, std::vector<std::string>{"/w/books/a|b.txt"},
       {"open", "show"}, {"/w/books/a|b.txt"}},
      {"bytes that are not UTF-8", {"/bin/sornel", "/books/\xEF\xBF\xBD", "a.txt"}, std::vector<std::string>{odd},
       {"open", "show"}, {odd}},
      {"an empty list: no files, whatever the arguments say", {"/bin/sornel", "gone.txt", "--toggle"},
       std::vector<std::string>{}, {"toggle"}, {}},
      {"the quit switch still wins", {"/bin/sornel", "--quit-for-update"}, std::vector<std::string>{"/w/a.txt"},
       {"quit"}, {}},
      {"no list: the arguments as before", {"/bin/sornel", "b.txt"}, std::nullopt, {"open", "show"}, {"/w/b.txt"}},
  };
  for (const auto& c : cases) {
    Actions actions;
    // Only paths differs between cases with the same arguments, so the effect of the list shows
    // alone.
    ForwardedStart start{"/w", c.arguments};
    start.paths = c.paths;
    handle_second_start(start, actions.get());
    EXPECT_EQ(actions.calls, c.calls) << c.name;
    EXPECT_EQ(actions.files, c.files) << c.name;
  }
}

TEST(StartRequest, WhichArgumentsNameFiles) {
  testing::TempDir dir;
  std::ofstream(dir.path() + "/notes.md") << "x";
  std::ofstream(dir.path() + "/a.txt") << "x";
  struct Case {
    std::vector<std::string> arguments;
    std::string working_directory;
    std::vector<std::string> files;
  };
  const std::string d = dir.path();
  // The last case is a file URL with a bad percent escape, which names no file.
  const std::vector<Case> cases = {
      // An existing regular file of any name.
      {{"sornel", "notes.md"}, d, {d + "/notes.md"}},
      // A missing ".txt" is still meant as a book: opening it says why it failed.
      {{"sornel", "missing.TXT"}, d, {d + "/missing.TXT"}},
      // Words, missing files without ".txt", folders and switches are not books.
      {{"sornel", "第二次", "missing.md", ".", "--some-flag", "-"}, d, {}},
      // Relative paths need the start's folder; absolute ones do not.
      {{"sornel", "a.txt"}, "", {}},
      {{"sornel", d + "/a.txt", d + "/notes.md"}, "", {d + "/a.txt", d + "/notes.md"}},
      // The program path itself is never a book.
      {{d + "/a.txt"}, d, {}},
      {{"sornel", "file:///no%ZZ"}, d, {}},
  };
  // read_start_request skips the first argument and resolves the rest against working_directory,
  // keeping existing regular files and missing names ending in ".txt" in any case.
  for (const auto& c : cases) {
    EXPECT_EQ(read_start_request(c.arguments, c.working_directory).files, c.files)
        << ::testing::PrintToString(c.arguments);
  }
}

TEST(ReaderTray, MenuAndActions) {
  const auto menu = reader_tray_menu();
  // Four entries in order: show, library, a separator with an empty id, and quit; the texts are
  // the labels shown to the user.
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].id, "show");
  EXPECT_EQ(menu[0].text, "打开阅读器");
  EXPECT_EQ(menu[1].id, "library");
  EXPECT_EQ(menu[1].text, "离线书库");
  EXPECT_TRUE(menu[2].id.empty()) << "separator";
  EXPECT_EQ(menu[3].id, "quit");
  EXPECT_EQ(menu[3].text, "退出软件");
  // Ids map to actions only by exact match; another case or the separator's empty id gives None.
  EXPECT_EQ(tray_menu_action("show"), TrayAction::ShowMainWindow);
  EXPECT_EQ(tray_menu_action("library"), TrayAction::ShowLibrary);
  EXPECT_EQ(tray_menu_action("quit"), TrayAction::Quit);
  EXPECT_EQ(tray_menu_action("Quit"), TrayAction::None);
  EXPECT_EQ(tray_menu_action(""), TrayAction::None);
}

}  // namespace
}  // namespace sornel::instance
