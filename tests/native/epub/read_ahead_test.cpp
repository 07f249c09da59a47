/*
 * Tests ReadAhead over a Container opened from an in-memory archive built with EpubWriter.
 * documents makes a book with one listed path absent from the archive, so each result of next can
 * be compared with Container::read, the failure case included. The tests cover in-order delivery
 * with an unbounded limit and with a limit of 1. They also check that dropping a reader after any
 * number of next calls leaves the container readable, and that the reader's thread runs at a
 * higher niceness than the caller, as read from /proc/self/task.
 */
#include "epub/read_ahead.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "epub_writer.h"

namespace sornel::epub {
namespace {

using testing::EpubWriter;

// The archive bytes and every requested path, the absent one included, in request order.
struct Book {
  std::string bytes;
  std::vector<std::string> paths;
};

// Documents of sizes from a few bytes to some tens of kilobytes, one path
// in the middle missing from the archive.
Book documents(int count) {
  EpubWriter writer;
  Book book;
  for (int i = 0; i < count; ++i) {
    const std::string path = "OEBPS/c" + std::to_string(i) + ".xhtml";
    book.paths.push_back(path);
    // The middle path stays in the list but gets no entry, so reading it must fail.
    if (i == count / 2) continue;
    std::string text;
    // (i * 37) % 900 paragraphs: i = 0 gives an empty document, i = 24 gives 888, and i = 25 wraps
    // to 25.
    for (int k = 0; k < (i * 37) % 900; ++k) text += "<p>第" + std::to_string(i) + "章第" + std::to_string(k) + "段</p>\n";
    writer.add(path, text);
  }
  book.bytes = writer.bytes();
  return book;
}

TEST(ReadAhead, GivesEachDocumentInOrderAsTheContainerReadsIt) {
  const Book book = documents(60);
  auto container = Container::open_memory(book.bytes);
  ASSERT_TRUE(container) << container.error();
  // Unbounded, and bounded so tightly that the second thread mostly waits.
  for (const std::uint64_t most_ahead : {kMostReadAhead, std::uint64_t{1}}) {
    // Each pass builds a fresh reader over the same container, so both passes start from the first
    // path.
    ReadAhead reader(*container, book.paths, most_ahead);
    for (const auto& path : book.paths) {
      auto expected = container->read(path);
      auto got = reader.next();
      // Success and failure must agree before any contents are compared.
      ASSERT_EQ(static_cast<bool>(got), static_cast<bool>(expected)) << path << " with " << most_ahead;
      if (expected) {
        EXPECT_EQ(*got, *expected) << path << " with " << most_ahead;
      } else {
        EXPECT_EQ(got.error(), path) << "a missing document fails with its name";
      }
    }
  }
}

TEST(ReadAhead, StopsWhenTheCallerLeavesEarly) {
  const Book book = documents(40);
  auto container = Container::open_memory(book.bytes);
  ASSERT_TRUE(container) << container.error();
  // The reader goes out of scope after taking none, one or three documents, while its thread may
  // still be reading ahead.
  for (const int taken : {0, 1, 3}) {
    ReadAhead reader(*container, book.paths, 4096);
    for (int i = 0; i < taken; ++i) EXPECT_TRUE(reader.next());
  }
  // The container is still whole for other readers.
  EXPECT_TRUE(container->read(book.paths[0]));
}

// The niceness of each of this process's threads but the caller's.
std::vector<int> other_threads_nice() {
  std::vector<int> nice;
  // Entries in /proc/self/task are named by thread id, so the caller is skipped by comparing names
  // with its tid as text.
  const std::string self = std::to_string(::gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Past the name in parentheses the fields go on from the third; nice is the nineteenth.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Fields are counted from the third, the state; a short or unreadable stat file adds nothing
    // for that thread.
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19) nice.push_back(std::stoi(field));
    }
  }
  return nice;
}

TEST(ReadAhead, TheSecondThreadGivesWayToTheCaller) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: no second thread";
  const Book book = documents(40);
  auto container = Container::open_memory(book.bytes);
  ASSERT_TRUE(container) << container.error();
  // getpriority may legitimately return -1, so errno, cleared beforehand, is what shows a failure.
  errno = 0;
  const int caller = getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  ASSERT_EQ(errno, 0);
  // True when any other thread has a higher niceness, meaning it runs at a lower priority than the
  // caller.
  const auto below = [caller] {
    for (const int nice : other_threads_nice()) {
      if (nice > caller) return true;
    }
    return false;
  };
  // Checked before the reader exists, so a lower-priority thread seen afterwards is taken to be
  // the reader's.
  ASSERT_FALSE(below()) << "no thread of the test runs below it yet";
  ReadAhead reader(*container, book.paths, 1);
  bool seen = false;
  // Polls up to 200 times at 10 ms intervals, about two seconds, for the new thread to lower its
  // priority.
  for (int tries = 0; tries < 200 && !(seen = below()); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(seen) << "the documents read ahead as urgently as the caller's";
  // Reading still succeeds once the thread has lowered its priority.
  EXPECT_TRUE(reader.next());
}

}  // namespace
}  // namespace sornel::epub
