/*
 * Checks how BreakableLock<int> and AppState's auto-hide access behave. A holder passed to with()
 * gets the value and makes with() return true while the lock is whole. An exception that escapes a
 * holder, or that unwinds a guard taken with lock(), marks the lock broken for good and for every
 * thread. After that, with() returns false without running its holder. The AppState cases check
 * the initial JSON dump and that a break made through auto_hide_access shows up in to_json.
 */
#include "app/breakable_lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app/app_state.h"

namespace sornel::app {
namespace {

TEST(BreakableLock, NormalHoldersLeaveItWhole) {
  BreakableLock<int> lock;
  // with() returns true when it ran the holder on a whole lock; the value written here is read
  // back at the end.
  EXPECT_TRUE(lock.with([](int& v) { v = 3; }));
  // An exception caught inside the holder never leaves it: not abrupt.
  EXPECT_TRUE(lock.with([](int& v) {
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
      v = 4;
    }
  }));
  EXPECT_FALSE(lock.broken());
  int seen = 0;
  EXPECT_TRUE(lock.with([&](int& v) { seen = v; }));
  EXPECT_EQ(seen, 4);
}

TEST(BreakableLock, AnEscapingExceptionBreaksItForGood) {
  BreakableLock<int> lock;
  // The holder writes, then throws before finishing, so the value may be half changed; the
  // exception still reaches the caller.
  EXPECT_THROW(lock.with([](int& v) {
    v = 1;
    throw std::runtime_error("half done");
  }),
               std::runtime_error);
  EXPECT_TRUE(lock.broken());
  // Three tries show the break is permanent: each with() answers false and the holder is never
  // run.
  for (int i = 0; i < 3; ++i) {
    bool ran = false;
    EXPECT_FALSE(lock.with([&](int&) { ran = true; }));
    EXPECT_FALSE(ran) << "a broken value was handed out";
  }
  // lock() still hands out a guard on a broken lock; the guard reports broken() rather than
  // refusing.
  auto guard = lock.lock();
  EXPECT_TRUE(guard.broken());
}

TEST(BreakableLock, GuardUnwoundByAnExceptionBreaksIt) {
  BreakableLock<int> lock;
  try {
    auto guard = lock.lock();
    guard.value() = 9;
    // An int is thrown, not a std::exception, so the guard's unwinding alone is what breaks the
    // lock.
    throw 42;
  } catch (int) {
  }
  EXPECT_TRUE(lock.broken());
}

TEST(BreakableLock, AHolderOnAnotherThreadBreaksItForEveryone) {
  BreakableLock<int> lock;
  // The thread is joined before the check, so its break is already visible when the main thread
  // next calls with().
  std::thread([&] {
    try {
      lock.with([](int&) { throw std::logic_error("abrupt"); });
    } catch (const std::logic_error&) {
    }
  }).join();
  EXPECT_FALSE(lock.with([](int&) {}));
}

TEST(AppState, StartsInItsInitialState) {
  AppState state;
  const auto json = to_json(state);
  EXPECT_EQ(json.dump(),
            R"({"auto_hide":{"enabled":false,"hidden":false,"entered":false,"menu_open":false,"leave_since":null,)"
            R"("broken":false},"quitting":false})");
}

TEST(AppState, AutoHideAccessReportsABrokenLock) {
  AppState state;
  // The access closure runs its holder under the shared lock, returns false once the lock is
  // broken, and lets the holder's exception through.
  auto access = auto_hide_access(state);
  EXPECT_TRUE(access([](autohide::AutoHideState& s) { s.enabled = true; }));
  EXPECT_THROW(access([](autohide::AutoHideState&) { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(access([](autohide::AutoHideState&) {}));
  EXPECT_EQ(to_json(state)["auto_hide"]["broken"], true);
}

}  // namespace
}  // namespace sornel::app
