#pragma once
// A mutual-exclusion lock around one value that becomes broken for good when
// a holder fails abruptly (an exception escapes while it holds the lock).
// A broken value may be half-updated, so it is never handed out again.
#include <exception>
#include <functional>
#include <mutex>

namespace sornel::app {

template <typename T>
class BreakableLock {
 public:
  class Guard {
   public:
    explicit Guard(BreakableLock& lock) : lock_(lock), hold_(lock.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      // Unwinding past a holder: mark before `hold_` releases the mutex.
      if (std::uncaught_exceptions() > exceptions_) lock_.broken_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool broken() const { return lock_.broken_; }
    // Only when not broken.
    T& value() { return lock_.value_; }

   private:
    BreakableLock& lock_;
    std::lock_guard<std::mutex> hold_;
    int exceptions_;
  };

  BreakableLock() = default;
  explicit BreakableLock(T initial) : value_(std::move(initial)) {}
  BreakableLock(const BreakableLock&) = delete;
  BreakableLock& operator=(const BreakableLock&) = delete;

  Guard lock() { return Guard(*this); }

  // Runs `body` on the value while holding the lock; false, without running
  // it, when the lock is broken. An exception from `body` breaks the lock
  // and goes on to the caller.
  bool with(const std::function<void(T&)>& body) {
    Guard guard(*this);
    if (guard.broken()) return false;
    body(guard.value());
    return true;
  }

  bool broken() {
    std::lock_guard<std::mutex> hold(mutex_);
    return broken_;
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
  T value_{};
};

}  // namespace sornel::app
