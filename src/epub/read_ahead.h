#pragma once
// The spine's documents read out of the container in order, the later ones
// inflated on a second thread while the caller turns the earlier ones into
// lines: on two cores the inflating no longer waits for the conversion.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "epub/container.h"

namespace sornel::epub {

// What the second thread may hold inflated ahead of the caller.
inline constexpr std::uint64_t kMostReadAhead = std::uint64_t{16} << 20;

class ReadAhead {
 public:
  // `paths` and `container` must outlive the reader.
  ReadAhead(const Container& container, const std::vector<std::string>& paths,
            std::uint64_t most_ahead = kMostReadAhead);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next document's bytes, as Container::read gives them; one call for
  // each path, in order.
  Result<std::string> next();

 private:
  // Takes the next unread path when it is the caller's next or the reading
  // ahead stays within its bound; its index, or nothing.
  std::optional<std::size_t> claim();
  void read(std::size_t index, std::unique_lock<std::mutex>& hold);
  void run();

  const Container& container_;
  const std::vector<std::string>& paths_;
  const std::uint64_t most_ahead_;
  std::vector<std::uint64_t> sizes_;
  std::vector<std::optional<Result<std::string>>> read_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t claimed_ = 0;  // paths handed to a thread to read
  std::size_t taken_ = 0;    // documents handed to the caller
  std::uint64_t ahead_ = 0;  // declared bytes claimed and not yet taken
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace sornel::epub
