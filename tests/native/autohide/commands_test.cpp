/*
 * Tests the command layer that joins check to a window and a locked state. Both setters refuse any
 * label other than exactly main before taking the lock. run_check queries the window in a fixed
 * order, passes the facts to check and applies Hide or Show. The fakes expose lock.taken,
 * lock.broken, window.calls and window.failing, so each test can see what was touched and make
 * single calls fail.
 */
#include "autohide/commands.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fake_window.h"

namespace sornel::autohide {
namespace {

using testing::FakeLock;
using testing::FakeWindow;

// A state in the middle of a leave with the menu open (enabled, hidden false, entered, menu_open,
// leave_since 1234), so any reset shows up.
AutoHideState busy_state(bool enabled) {
  return AutoHideState{enabled, false, true, true, 1234};
}

// Case changes, a trailing space and the empty label all get the same refusal. The untaken lock
// shows that the label is checked before the state is touched.
TEST(SetAutoHideOnMouseLeave, OnlyTheMainWindow) {
  for (const char* label : {"tool-1", "tool-help-brief", "", "Main", "main "}) {
    FakeLock lock;
    lock.state = busy_state(false);
    FakeWindow window;
    auto r = set_auto_hide_on_mouse_leave(label, window, lock.access(), true);
    ASSERT_FALSE(r) << label;
    EXPECT_EQ(r.error(), "仅主阅读窗口可设置自动隐藏。");
    EXPECT_EQ(lock.taken, 0) << "nothing is touched";
    EXPECT_FALSE(lock.state.enabled);
    auto m = set_auto_hide_menu_open(label, lock.access(), false);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error(), "仅主阅读窗口可设置自动隐藏。");
    EXPECT_TRUE(lock.state.menu_open);
  }
}

// Every pair of old and new option values clears entered, menu_open and leave_since, so first-show
// protection starts over; a visible window gets no calls.
TEST(SetAutoHideOnMouseLeave, SetsAndAlwaysRestartsProtection) {
  for (bool before : {false, true}) {
    for (bool after : {false, true}) {
      FakeLock lock;
      lock.state = busy_state(before);
      FakeWindow window;
      ASSERT_TRUE(set_auto_hide_on_mouse_leave("main", window, lock.access(), after));
      EXPECT_EQ(lock.state.enabled, after);
      EXPECT_FALSE(lock.state.entered);
      EXPECT_FALSE(lock.state.menu_open);
      EXPECT_FALSE(lock.state.leave_since);
      EXPECT_TRUE(window.calls.empty()) << "a visible window is left alone";
    }
  }
}

// Turning the option off while the monitor holds the window hidden shows the window and clears
// hidden.
TEST(SetAutoHideOnMouseLeave, SwitchingOffShowsAMonitorHiddenWindow) {
  FakeLock lock;
  lock.state = AutoHideState{true, true, true, false, std::nullopt};
  FakeWindow window;
  window.visible = false;
  ASSERT_TRUE(set_auto_hide_on_mouse_leave("main", window, lock.access(), false));
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(lock.state.enabled);
  EXPECT_FALSE(lock.state.hidden);
}

// Turning the option on again resets the state, hidden included, but leaves the window hidden.
TEST(SetAutoHideOnMouseLeave, SwitchingOnAgainWhileHiddenDoesNotShow) {
  FakeLock lock;
  lock.state = AutoHideState{true, true, true, false, std::nullopt};
  FakeWindow window;
  window.visible = false;
  ASSERT_TRUE(set_auto_hide_on_mouse_leave("main", window, lock.access(), true));
  EXPECT_FALSE(window.visible);
  EXPECT_FALSE(lock.state.hidden) << "reset";
}

// The window is shown before the state is written, so when the show fails every field keeps its
// old value and the window's own error text is returned.
TEST(SetAutoHideOnMouseLeave, FailedShowChangesNothingAndReportsTheShellError) {
  FakeLock lock;
  const AutoHideState before{true, true, true, true, 40};
  lock.state = before;
  FakeWindow window;
  window.visible = false;
  window.failing = {"show"};
  auto r = set_auto_hide_on_mouse_leave("main", window, lock.access(), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "show failed");
  EXPECT_TRUE(lock.state.enabled);
  EXPECT_TRUE(lock.state.hidden);
  EXPECT_TRUE(lock.state.entered);
  EXPECT_TRUE(lock.state.menu_open);
  EXPECT_EQ(lock.state.leave_since, std::optional<std::uint64_t>(40));
}

// With a broken lock, both commands return the unavailable message, and neither the window nor the
// stored state changes.
TEST(AutoHideCommands, BrokenLock) {
  FakeLock lock;
  lock.broken = true;
  lock.state.hidden = true;
  FakeWindow window;
  window.visible = false;
  auto r = set_auto_hide_on_mouse_leave("main", window, lock.access(), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "自动隐藏状态暂时不可用。");
  EXPECT_FALSE(window.visible);
  auto m = set_auto_hide_menu_open("main", lock.access(), true);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), "自动隐藏状态暂时不可用。");
  EXPECT_FALSE(lock.state.menu_open);
}

// The menu flag and timer change whatever the option is; enabled and entered are left alone.
TEST(SetAutoHideMenuOpen, SetsTheFlagAndClearsTheTimerWhateverTheOption) {
  for (bool enabled : {false, true}) {
    for (bool open : {false, true}) {
      FakeLock lock;
      lock.state = AutoHideState{enabled, false, true, !open, 1000};
      ASSERT_TRUE(set_auto_hide_menu_open("main", lock.access(), open));
      EXPECT_EQ(lock.state.menu_open, open);
      EXPECT_FALSE(lock.state.leave_since);
      EXPECT_EQ(lock.state.enabled, enabled);
      EXPECT_TRUE(lock.state.entered);
    }
  }
}

// At 0 the pointer is outside but has never entered, so no timer starts; at 50 it enters. Leaving
// at 100 starts the timer, and 300 − 100 = 200 hides. At 350 the window stays hidden; (100, 50) is
// the top-left corner and counts as inside, so 400 shows.
TEST(RunCheck, HidesAfterTheDelayAndShowsOnReturn) {
  FakeLock lock;
  lock.state = AutoHideState{true, false, false, false, std::nullopt};
  FakeWindow window;
  window.pointer = {5, 5};
  run_check(&window, lock.access(), 0);  // never entered yet
  EXPECT_FALSE(lock.state.leave_since);
  window.pointer = {500, 60};
  run_check(&window, lock.access(), 50);
  window.pointer = {5, 5};
  for (std::uint64_t now = 100; now <= 300; now += 50) run_check(&window, lock.access(), now);
  EXPECT_FALSE(window.visible);
  EXPECT_TRUE(lock.state.hidden);
  run_check(&window, lock.access(), 350);
  EXPECT_FALSE(window.visible);
  window.pointer = {100, 50};
  run_check(&window, lock.access(), 400);
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(lock.state.hidden);
}

// The five queries run in this order, and a minimised window ends the check after the first one.
TEST(RunCheck, QueriesInOrderAndStopsAtAMinimisedWindow) {
  FakeLock lock;
  lock.state.enabled = true;
  FakeWindow window;
  run_check(&window, lock.access(), 10);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"minimized", "position", "size", "pointer", "visible"}));
  window.calls.clear();
  window.minimized = true;
  run_check(&window, lock.access(), 20);
  EXPECT_EQ(window.calls, std::vector<std::string>{"minimized"});
}

// Hide is due because 1200 − 1000 = 200 ms; when it fails, the state resets with the option kept
// and show is the last call.
TEST(RunCheck, FailedHideResetsAndShows) {
  FakeLock lock;
  lock.state = AutoHideState{true, false, true, false, 1000};
  FakeWindow window;
  window.pointer = {5, 5};
  window.failing = {"hide"};
  run_check(&window, lock.access(), 1200);
  EXPECT_EQ(window.calls.back(), "show");
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(lock.state.hidden);
  EXPECT_FALSE(lock.state.entered);
  EXPECT_TRUE(lock.state.enabled);
}

// A failing show leads to a reset and one retry, so show is attempted exactly twice.
TEST(RunCheck, FailedShowResetsAndTriesOnceMore) {
  FakeLock lock;
  lock.state = AutoHideState{true, true, true, false, std::nullopt};
  FakeWindow window;
  window.visible = false;
  window.failing = {"show"};
  run_check(&window, lock.access(), 3000);
  EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "show"), 2);
  EXPECT_FALSE(lock.state.hidden);
  EXPECT_FALSE(lock.state.entered);
}

// A null window returns before the lock is taken, and a broken lock returns before the window is
// queried.
TEST(RunCheck, NoWindowOrBrokenLockDoesNothing) {
  FakeLock lock;
  lock.state.enabled = true;
  run_check(nullptr, lock.access(), 10);
  EXPECT_EQ(lock.taken, 0);
  lock.broken = true;
  FakeWindow window;
  run_check(&window, lock.access(), 10);
  EXPECT_TRUE(window.calls.empty());
}

}  // namespace
}  // namespace sornel::autohide
