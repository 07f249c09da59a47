/*
 * Tests the auto-hide decision logic. is_inside is a half-open rectangle test, and check is a step
 * function that takes an AutoHideState, the current millisecond time and one WindowFacts snapshot,
 * then returns the next state plus a Hide, Show or None request. Each timeline test feeds the
 * returned state into the next call, so timing depends on leave_since carrying over between
 * checks. The table covers the option off, first-show protection, an open menu, monitor-hidden
 * windows, windows hidden or shown by other code, minimisation and failed queries. The last tests
 * cover reset and after_failed_request.
 */
#include "autohide/check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace sornel::autohide {
namespace {

// The window spans x in [100, 1000) and y in [50, 90); kInside lies within it, and kOutside lies
// left of and above it.
constexpr Point kOrigin{100, 50};
constexpr Size kSize{900, 40};
constexpr Point kInside{500, 60};
constexpr Point kOutside{5, 5};

// Builds a snapshot in which every query succeeded, using the fixed window rectangle; tests clear
// single optional fields afterwards to mimic one failed query.
WindowFacts facts(Point pointer, bool visible = true, bool minimized = false) {
  return WindowFacts{minimized, kOrigin, kSize, pointer, visible, PointerSource::Global, std::nullopt};
}

// An enabled state whose pointer has already entered, so a pointer outside starts the hide timer
// at once.
AutoHideState watching() {
  AutoHideState s;
  s.enabled = true;
  s.entered = true;
  return s;
}

// Prints every field, so one string comparison checks the whole state and a mismatch shows which
// flag differs.
std::string describe(const AutoHideState& s) {
  return std::string("enabled=") + (s.enabled ? "1" : "0") + " hidden=" + (s.hidden ? "1" : "0") +
         " entered=" + (s.entered ? "1" : "0") + " menu_open=" + (s.menu_open ? "1" : "0") +
         " leave_since=" + (s.leave_since ? std::to_string(*s.leave_since) : "none");
}

void expect_state(const AutoHideState& actual, const AutoHideState& expected, const std::string& where) {
  EXPECT_EQ(describe(actual), describe(expected)) << where;
}

// Left and top edges count as inside, right and bottom edges as outside: 100 + 900 = 1000 is
// excluded while 999.5 is kept. NaN fails every comparison and infinity lies past the right edge,
// so both count as outside.
TEST(IsInside, EdgesAndNonNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    Point pointer;
    bool inside;
  };
  const std::vector<Case> cases = {
      {"left edge", {100, 60}, true},
      {"top edge", {500, 50}, true},
      {"top-left corner", {100, 50}, true},
      {"right edge", {1000, 60}, false},
      {"bottom edge", {500, 90}, false},
      {"just inside right", {999.5, 60}, true},
      {"just inside bottom", {500, 89.999}, true},
      {"just left of left edge", {99.99, 60}, false},
      {"above", {500, 49}, false},
      {"x not a number", {nan, 60}, false},
      {"y not a number", {500, nan}, false},
      {"infinite", {std::numeric_limits<double>::infinity(), 60}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_inside(c.pointer, kOrigin, kSize), c.inside) << c.name;
}

// With zero size the right edge equals the left edge, so even the origin falls outside.
TEST(IsInside, EmptyRectangleHoldsNothing) {
  EXPECT_FALSE(is_inside({100, 50}, kOrigin, Size{0, 0}));
}

// The pointer leaves at 1000, which becomes leave_since. Checks at 1050 to 1150 are under 200 ms,
// and 1200 − 1000 = 200 gives Hide and clears the timer. While hidden, a pointer outside changes
// nothing even at 2950. The pointer inside at 3000 requests Show while visible is still false.
TEST(Check, WorkedTimelineHidesAt200AndShowsOnReturn) {
  AutoHideState s = watching();
  struct Step {
    std::uint64_t now;
    Point pointer;
    bool visible;
    WindowRequest request;
  };
  const std::vector<Step> steps = {
      {950, kInside, true, WindowRequest::None},    {1000, kOutside, true, WindowRequest::None},
      {1050, kOutside, true, WindowRequest::None},  {1100, kOutside, true, WindowRequest::None},
      {1150, kOutside, true, WindowRequest::None},  {1200, kOutside, true, WindowRequest::Hide},
      {1250, kOutside, false, WindowRequest::None}, {2950, kOutside, false, WindowRequest::None},
      {3000, kInside, false, WindowRequest::Show},  {3050, kInside, true, WindowRequest::None},
  };
  for (const auto& step : steps) {
    const CheckOutcome out = check(s, step.now, facts(step.pointer, step.visible));
    EXPECT_EQ(out.request, step.request) << "at " << step.now;
    s = out.state;
    if (step.now == 1000 || step.now == 1150) {
      EXPECT_EQ(s.leave_since, std::optional<std::uint64_t>(1000));
    }
    if (step.now == 1200) {
      EXPECT_TRUE(s.hidden);
      EXPECT_FALSE(s.leave_since);
    }
    if (step.now == 3000) {
      EXPECT_FALSE(s.hidden);
      EXPECT_TRUE(s.entered) << "a shown window hides again without a new first-show wait";
    }
  }
  // After the return, a fresh 200 ms leave hides again.
  s = check(s, 4000, facts(kOutside)).state;
  // The check at 4000 set leave_since to 4000 with entered still true, so 4200 is exactly 200 ms
  // later and hides.
  EXPECT_EQ(check(s, 4200, facts(kOutside)).request, WindowRequest::Hide);
}

// Coming back inside drops leave_since, so the leave at 1200 starts a fresh count: at 1350 only
// 150 ms have passed, and at 1400 the full 200 ms have.
TEST(Check, ReturnBeforeTheDelayRestartsTheCount) {
  AutoHideState s = watching();
  s = check(s, 1000, facts(kOutside)).state;
  s = check(s, 1050, facts(kOutside)).state;
  s = check(s, 1100, facts(kOutside)).state;
  s = check(s, 1150, facts(kInside)).state;  // back at 1120
  EXPECT_FALSE(s.leave_since);
  s = check(s, 1200, facts(kOutside)).state;
  EXPECT_EQ(s.leave_since, std::optional<std::uint64_t>(1200));
  EXPECT_EQ(check(s, 1350, facts(kOutside)).request, WindowRequest::None);
  EXPECT_EQ(check(s, 1400, facts(kOutside)).request, WindowRequest::Hide);
}

// Here now (100) is earlier than leave_since (5000); the elapsed time is taken as zero instead of
// wrapping, so nothing hides and the start time is kept.
TEST(Check, ClockGoingBackwardsCountsAsNoTime) {
  AutoHideState s = watching();
  s.leave_since = 5000;
  const CheckOutcome out = check(s, 100, facts(kOutside));
  EXPECT_EQ(out.request, WindowRequest::None);
  EXPECT_EQ(out.state.leave_since, std::optional<std::uint64_t>(5000));
}

// The whole uint64 range since leave_since 0 is far past 200 ms and must still count as elapsed.
TEST(Check, HugeElapsedDoesNotWrap) {
  AutoHideState s = watching();
  s.leave_since = 0;
  EXPECT_EQ(check(s, std::numeric_limits<std::uint64_t>::max(), facts(kOutside)).request, WindowRequest::Hide);
}

// Each row: a state, the facts of one check, and what must come out.
TEST(Check, Table) {
  // Fixture states: off is all defaults; protected_ is enabled but never entered; leaving has
  // timed from 1000; the menu variants add menu_open; hidden marks a window hidden by the monitor,
  // and hidden_off also turns the option off.
  AutoHideState off;
  AutoHideState protected_ = watching();
  protected_.entered = false;
  AutoHideState leaving = watching();
  leaving.leave_since = 1000;
  AutoHideState leaving_menu = leaving;
  leaving_menu.menu_open = true;
  AutoHideState menu = watching();
  menu.menu_open = true;
  AutoHideState hidden = watching();
  hidden.hidden = true;
  AutoHideState hidden_off = hidden;
  hidden_off.enabled = false;
  AutoHideState protected_leaving = protected_;
  protected_leaving.leave_since = 900;

  // Copies a state, applies one edit and returns the copy, so each expected value reads as a base
  // plus a change.
  auto with = [](AutoHideState s, auto change) {
    change(s);
    return s;
  };
  // The result of a reset with the option on: enabled stays true and every other field returns to
  // its default.
  AutoHideState reset_on = with(AutoHideState{}, [](AutoHideState& s) { s.enabled = true; });

  // Each of these clears one optional field to mimic one failed window query.
  WindowFacts no_minimized = facts(kOutside);
  no_minimized.minimized.reset();
  WindowFacts no_position = facts(kOutside);
  no_position.outer_position.reset();
  WindowFacts no_size = facts(kOutside);
  no_size.outer_size.reset();
  WindowFacts no_pointer = facts(kInside);
  no_pointer.pointer.reset();
  WindowFacts no_visible = facts(kInside);
  no_visible.visible.reset();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    const char* name;
    AutoHideState state;
    std::uint64_t now;
    WindowFacts facts;
    AutoHideState expected;
    WindowRequest request;
  };
  // With the option off, the rows show no change except the reset on minimisation. A protected
  // state never starts timing and keeps an old leave_since. An open menu freezes the timer even
  // long past the delay. A hidden flag with a visible window, or a clear flag with an invisible
  // window, resets instead of requesting anything. Among failed queries only minimized resets; the
  // others return the state unchanged.
  const std::vector<Case> cases = {
      // Option off: nothing moves, whatever the pointer does.
      {"off, outside", off, 1300, facts(kOutside), off, WindowRequest::None},
      {"off, inside", off, 1300, facts(kInside), off, WindowRequest::None},
      {"off, monitor-hidden window, pointer inside", hidden_off, 1300, facts(kInside, false), hidden_off,
       WindowRequest::None},
      // First-show protection: a pointer that never entered does not count.
      {"protected, outside", protected_, 5000, facts(kOutside), protected_, WindowRequest::None},
      {"protected, inside enters", protected_, 5000, facts(kInside),
       with(protected_, [](AutoHideState& s) { s.entered = true; }), WindowRequest::None},
      {"protected, leave timer is not advanced", protected_leaving, 5000, facts(kOutside), protected_leaving,
       WindowRequest::None},
      {"watching, outside starts timing", watching(), 1000, facts(kOutside), leaving, WindowRequest::None},
      {"watching, non-numeric pointer is outside", watching(), 1000, facts(Point{nan, nan}), leaving,
       WindowRequest::None},
      {"leaving, 199 ms", leaving, 1199, facts(kOutside), leaving, WindowRequest::None},
      {"leaving, 200 ms hides", leaving, 1200, facts(kOutside),
       with(watching(), [](AutoHideState& s) { s.hidden = true; }), WindowRequest::Hide},
      {"leaving, inside clears the timer", leaving, 1100, facts(kInside), watching(), WindowRequest::None},
      // Menu open: outside does not count and no timing starts.
      {"menu open, outside", menu, 1000, facts(kOutside), menu, WindowRequest::None},
      {"menu open while leaving, long past the delay", leaving_menu, 9000, facts(kOutside), leaving_menu,
       WindowRequest::None},
      {"menu open, inside", menu, 1000, facts(kInside), menu, WindowRequest::None},
      // Hidden by the monitor.
      {"hidden, outside stays hidden", hidden, 3000, facts(kOutside, false), hidden, WindowRequest::None},
      {"hidden, inside shows", hidden, 3000, facts(kInside, false), watching(), WindowRequest::Show},
      {"hidden, right edge is outside", hidden, 3000, facts(Point{1000, 60}, false), hidden,
       WindowRequest::None},
      {"hidden but shown by someone else, pointer outside", hidden, 3000, facts(kOutside, true), reset_on,
       WindowRequest::None},
      {"hidden but shown by someone else, pointer inside", hidden, 3000, facts(kInside, true),
       with(reset_on, [](AutoHideState& s) { s.entered = true; }), WindowRequest::None},
      // Hidden by other means: reset, never shown from here.
      {"hidden elsewhere, pointer inside", leaving, 3000, facts(kInside, false), reset_on, WindowRequest::None},
      {"hidden elsewhere, menu flag cleared", menu, 3000, facts(kOutside, false), reset_on,
       WindowRequest::None},
      // Minimised, or the question failed: reset, even with the option off.
      {"minimised", leaving_menu, 3000, facts(kInside, true, true), reset_on, WindowRequest::None},
      {"minimised and hidden by the monitor", hidden, 3000, facts(kInside, false, true), reset_on,
       WindowRequest::None},
      {"minimised, option off", with(off, [](AutoHideState& s) { s.entered = true; }), 3000,
       facts(kInside, true, true), off, WindowRequest::None},
      {"minimised query failed", leaving, 3000, no_minimized, reset_on, WindowRequest::None},
      // Any other failed query changes nothing.
      {"position failed", leaving, 3000, no_position, leaving, WindowRequest::None},
      {"size failed", leaving, 3000, no_size, leaving, WindowRequest::None},
      {"pointer failed", hidden, 3000, no_pointer, hidden, WindowRequest::None},
      {"visible failed", protected_, 3000, no_visible, protected_, WindowRequest::None},
  };
  for (const auto& c : cases) {
    const CheckOutcome out = check(c.state, c.now, c.facts);
    expect_state(out.state, c.expected, c.name);
    EXPECT_EQ(out.request, c.request) << c.name;
  }
}

// after_failed_request clears hidden, entered, menu_open and leave_since, while enabled stays
// true.
TEST(Check, FailedRequestResetsKeepingTheOption) {
  AutoHideState s = watching();
  s.hidden = true;
  s.menu_open = true;
  s.leave_since = 4;
  AutoHideState expected;
  expected.enabled = true;
  expect_state(after_failed_request(s), expected, "after a failed request");
}

// The initializer order is enabled, hidden, entered, menu_open, leave_since; reset keeps enabled
// as it was and returns every other field to its default.
TEST(Check, ResetKeepsEnabledEitherWay) {
  for (bool enabled : {false, true}) {
    AutoHideState s{enabled, true, true, true, 77};
    AutoHideState expected;
    expected.enabled = enabled;
    expect_state(reset(s), expected, enabled ? "on" : "off");
  }
}

}  // namespace
}  // namespace sornel::autohide
