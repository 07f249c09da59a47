#include "epub/read_ahead.h"

#include <system_error>
#include <utility>

#include "common/background_thread.h"

namespace sornel::epub {

ReadAhead::ReadAhead(const Container& container, const std::vector<std::string>& paths, std::uint64_t most_ahead)
    : container_(container), paths_(paths), most_ahead_(most_ahead), read_(paths.size()) {
  sizes_.reserve(paths.size());
  for (const auto& path : paths) sizes_.push_back(container.expanded_size(path));
  // A single document, or a single core, gains nothing from a second thread.
  if (paths.size() > 1 && std::thread::hardware_concurrency() > 1) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Without a thread the caller reads every document itself.
    }
  }
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::optional<std::size_t> ReadAhead::claim() {
  if (claimed_ >= paths_.size()) return std::nullopt;
  const std::uint64_t size = sizes_[claimed_];
  // The caller's own next document is read whatever its size.
  if (claimed_ > taken_ && ahead_ + size > most_ahead_) return std::nullopt;
  ahead_ += size;
  return claimed_++;
}

void ReadAhead::read(std::size_t index, std::unique_lock<std::mutex>& hold) {
  hold.unlock();
  std::optional<Result<std::string>> bytes;
  // Nothing thrown may leave the second thread, nor leave the caller waiting.
  try {
    bytes.emplace(container_.read(paths_[index]));
  } catch (...) {
    bytes.emplace(fail(kTooLargeOrBroken));
  }
  hold.lock();
  read_[index] = std::move(bytes);
  changed_.notify_all();
}

void ReadAhead::run() {
  // Documents read ahead may wait while the page draws the chapter already had.
  give_way_to_foreground();
  std::unique_lock hold(lock_);
  while (!stopping_) {
    if (const auto index = claim()) {
      read(*index, hold);
    } else if (claimed_ >= paths_.size()) {
      return;
    } else {
      changed_.wait(hold);
    }
  }
}

Result<std::string> ReadAhead::next() {
  std::unique_lock hold(lock_);
  const std::size_t wanted = taken_;
  while (!read_[wanted]) {
    // While the second thread inflates this one, the caller inflates a later one.
    if (const auto index = claim()) {
      read(*index, hold);
    } else {
      changed_.wait(hold);
    }
  }
  Result<std::string> bytes = std::move(*read_[wanted]);
  read_[wanted].reset();
  ++taken_;
  ahead_ -= sizes_[wanted];
  changed_.notify_all();
  return bytes;
}

}  // namespace sornel::epub
