/*
 * Tests the auto-hide logic, from pointer crossings up to window requests, without a display.
 * after_crossing folds each crossing into a three-way state: unknown, inside or outside.
 * pointer_inside chooses which witness of the pointer to trust for each PointerSource. check turns
 * that state, the time and the window facts into a Hide or Show request, and run_check drives a
 * FakeWindow under a FakeLock. Several tests feed each call's output state into the next call, so
 * the order of the calls is part of what they check.
 */
#include "autohide/crossing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autohide/check.h"
#include "autohide/commands.h"
#include "fake_window.h"

namespace sornel::autohide {
namespace {

using testing::FakeLock;
using testing::FakeWindow;

constexpr auto Enter = CrossingType::Enter;
constexpr auto Leave = CrossingType::Leave;

// Prints an optional<bool> as a word, so a failing EXPECT_EQ names the state; comparing the words
// also matches nullopt against nullopt.
std::string show(CrossingState s) { return s ? (*s ? "inside" : "outside") : "unknown"; }

TEST(AfterCrossing, WhichCrossingsCount) {
  struct Case {
    const char* name;
    CrossingState before;
    Crossing crossing;
    CrossingState after;
  };
  // Each row gives a state before, one crossing, and the state expected after. Inferior crossings
  // and the grab, ungrab and state-change modes leave the state as it was, even when it is
  // unknown. Touch and device-switch crossings count like normal ones.
  const std::vector<Case> cases = {
      {"first enter", std::nullopt, {Enter, CrossingMode::Normal, CrossingDetail::Nonlinear}, true},
      {"first leave", std::nullopt, {Leave, CrossingMode::Normal, CrossingDetail::Nonlinear}, false},
      {"enter straight into the page (child window)", false, {Enter, CrossingMode::Normal, CrossingDetail::Virtual}, true},
      {"leave from the page to the desktop", true, {Leave, CrossingMode::Normal, CrossingDetail::NonlinearVirtual}, false},
      {"enter from a window below", false, {Enter, CrossingMode::Normal, CrossingDetail::Ancestor}, true},
      {"detail the display did not name", true, {Leave, CrossingMode::Normal, CrossingDetail::Unknown}, false},
      {"into its own child window", true, {Leave, CrossingMode::Normal, CrossingDetail::Inferior}, true},
      {"back from its own child window", true, {Enter, CrossingMode::Normal, CrossingDetail::Inferior}, true},
      {"inferior before anything is known", std::nullopt, {Leave, CrossingMode::Normal, CrossingDetail::Inferior},
       std::nullopt},
      {"popup menu takes the pointer", true, {Leave, CrossingMode::Grab, CrossingDetail::Nonlinear}, true},
      {"popup menu gives it back", false, {Enter, CrossingMode::Ungrab, CrossingDetail::Nonlinear}, false},
      {"toolkit grab", true, {Leave, CrossingMode::ToolkitGrab, CrossingDetail::Nonlinear}, true},
      {"toolkit ungrab", false, {Enter, CrossingMode::ToolkitUngrab, CrossingDetail::Nonlinear}, false},
      {"sensitivity change", true, {Leave, CrossingMode::StateChanged, CrossingDetail::Nonlinear}, true},
      {"touch begins over the window", false, {Enter, CrossingMode::TouchBegin, CrossingDetail::Nonlinear}, true},
      {"touch ends", true, {Leave, CrossingMode::TouchEnd, CrossingDetail::Nonlinear}, false},
      {"another pointing device", false, {Enter, CrossingMode::DeviceSwitch, CrossingDetail::Nonlinear}, true},
  };
  // Each row runs on its own, from its own before state, and its name labels any failure.
  for (const auto& c : cases) EXPECT_EQ(show(after_crossing(c.before, c.crossing)), show(c.after)) << c.name;
}

TEST(AfterCrossing, ASessionOfEvents) {
  // Enter over the frame, move onto the page, open the context menu, close
  // it, leave from the page, come back.
  const std::vector<std::pair<Crossing, bool>> steps = {
      {{Enter, CrossingMode::Normal, CrossingDetail::Nonlinear}, true},
      {{Leave, CrossingMode::Normal, CrossingDetail::Inferior}, true},
      {{Leave, CrossingMode::Grab, CrossingDetail::Virtual}, true},
      {{Enter, CrossingMode::Ungrab, CrossingDetail::Virtual}, true},
      {{Leave, CrossingMode::Normal, CrossingDetail::NonlinearVirtual}, false},
      {{Enter, CrossingMode::Normal, CrossingDetail::NonlinearVirtual}, true},
  };
  // Starts unknown, as a default-constructed optional, until the first enter makes it inside.
  CrossingState state;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Each step sees only the state the previous step produced. The Inferior leave and the grab
    // pair in the middle must keep inside, so that the later leave to the desktop is the first
    // crossing to turn it outside.
    state = after_crossing(state, steps[i].first);
    EXPECT_EQ(show(state), show(steps[i].second)) << "step " << i;
  }
}

TEST(PointerInside, WhichWitnessDecides) {
  using S = PointerSource;
  struct Case {
    const char* name;
    S source;
    CrossingState crossings;
    bool global_inside;
    bool inside;
  };
  // With Crossings, no crossing yet counts as outside whatever the position says. With
  // FreezingGlobal, a known crossing state and the position must both say inside; only an unknown
  // crossing state lets the position decide alone.
  const std::vector<Case> cases = {
      {"X11: the position decides", S::Global, false, true, true},
      {"X11: the position decides, outside", S::Global, true, false, false},
      {"Wayland: after an enter", S::Crossings, true, false, true},
      {"Wayland: after a leave", S::Crossings, false, true, false},
      {"Wayland: nothing seen yet", S::Crossings, std::nullopt, true, false},
      {"XWayland: position frozen inside after a leave onto a native window", S::FreezingGlobal, false, true, false},
      {"XWayland: entered and the live position agrees", S::FreezingGlobal, true, true, true},
      {"XWayland: position says outside", S::FreezingGlobal, true, false, false},
      {"XWayland: no crossing yet, the position decides", S::FreezingGlobal, std::nullopt, true, true},
      {"XWayland: no crossing yet, outside", S::FreezingGlobal, std::nullopt, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(pointer_inside(c.source, c.crossings, c.global_inside), c.inside) << c.name;
}

TEST(CheckFromCrossings, HidesAfterTheDelayAndShowsOnEnterWithoutAnyPosition) {
  AutoHideState s;
  s.enabled = true;
  // Fills only the fields the Crossings source needs; position, size and pointer keep their
  // defaults.
  auto facts = [](CrossingState crossings, bool visible) {
    WindowFacts f;
    f.minimized = false;
    f.visible = visible;
    f.source = PointerSource::Crossings;
    f.crossings = crossings;
    return f;
  };
  // Protection holds until the first enter.
  CheckOutcome out = check(s, 0, facts(std::nullopt, true));
  // Without a crossing, entered stays false; the enter at 50 is what sets it, so the leave at 1000
  // can start the timer.
  EXPECT_FALSE(out.state.entered);
  out = check(out.state, 50, facts(true, true));
  EXPECT_TRUE(out.state.entered);
  // The first leave after entering records its time in leave_since rather than hiding at once.
  out = check(out.state, 1000, facts(false, true));
  EXPECT_EQ(out.state.leave_since, std::optional<std::uint64_t>(1000));
  // 150 ms after the leave is still too early, while 200 ms hides, so the delay ends between the
  // two.
  out = check(out.state, 1150, facts(false, true));
  EXPECT_EQ(out.request, WindowRequest::None);
  out = check(out.state, 1200, facts(false, true));
  EXPECT_EQ(out.request, WindowRequest::Hide);
  // Once the window is no longer visible, no second Hide is asked for.
  out = check(out.state, 1250, facts(false, false));
  EXPECT_EQ(out.request, WindowRequest::None);
  // An enter while hidden asks for Show and sets entered again.
  out = check(out.state, 3000, facts(true, false));
  EXPECT_EQ(out.request, WindowRequest::Show);
  EXPECT_TRUE(out.state.entered);
}

TEST(CheckFromCrossings, FrozenPositionNoLongerKeepsTheWindow) {
  AutoHideState s;
  s.enabled = true;
  s.entered = true;
  // The position stays where the pointer last was over an X11 window: inside.
  WindowFacts f{false, Point{100, 50}, Size{900, 40}, Point{500, 60}, true, PointerSource::FreezingGlobal, false};
  // The check at 1000 starts the leave timer from the outside crossing state; its request is
  // dropped.
  s = check(s, 1000, f).state;
  EXPECT_EQ(check(s, 1200, f).request, WindowRequest::Hide);
  // Same facts and the same time, but the Global source trusts the inside position and keeps the
  // window.
  f.source = PointerSource::Global;
  EXPECT_EQ(check(s, 1200, f).request, WindowRequest::None) << "the position alone would keep it";
}

TEST(RunCheck, WithoutAPositionOnlyVisibilityIsAsked) {
  FakeLock lock;
  // The aggregate sets the record's flags and the time 1000; with the crossing state outside, the
  // run at 1200 is expected to hide.
  lock.state = AutoHideState{true, false, true, false, 1000};
  FakeWindow window;
  window.source = PointerSource::Crossings;
  window.crossing_state = false;
  // A call for the position, size or pointer would fail and would appear in calls. The expected
  // list shows that run_check asks only for minimized and visible before hiding.
  window.failing = {"position", "size", "pointer"};
  run_check(&window, lock.access(), 1200);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"minimized", "visible", "hide"}));
  // run_check writes the hide back into the locked record.
  EXPECT_TRUE(lock.state.hidden);
  window.crossing_state = true;
  // With the crossing state now inside, the next run shows the window and clears hidden.
  run_check(&window, lock.access(), 1250);
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(lock.state.hidden);
}

}  // namespace
}  // namespace sornel::autohide
