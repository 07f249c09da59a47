/*
 * Tests SingleInstance::acquire, which either makes this start the reader or forwards its start.
 * The reader holds the lock file and serves the message socket. A forwarded start goes to the
 * running reader, and acquire returns null once that reader answers. The reader handles frames on
 * the default GLib main context. So a test expecting a handover runs the second start on another
 * thread and turns the context on this one with serve_until_ready. Other tests cover the answer
 * deadline, stale files, slow, silent and foreign peers, and the paths frame.
 */
#include "instance/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "instance/open_paths.h"
#include "instance/runtime_dir.h"
#include "temp_dir.h"

namespace sornel::instance {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Shortened timings; going by the tests below, the first value is the deadline for an answer and
// the third bounds how long one connection may take.
const GuardTiming kQuick{300ms, 50ms, 2s};

// Runs the default main context until `done` or a generous limit.
template <typename T>
bool serve_until_ready(std::future<T>& done) {
  // Up to 2000 turns of at least 5 ms each, about ten seconds or more; each turn handles every
  // pending event without blocking, so the reader can accept, read and answer while the future is
  // pending.
  for (int i = 0; i < 2000; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done.wait_for(5ms) == std::future_status::ready) return true;
  }
  return false;
}

// Another process's hold on the lock: flock locks belong to the open file.
class ForeignLock {
 public:
  // Opening the lock file afresh gives a separate open file, so this flock conflicts with
  // SingleInstance's own lock even inside this process.
  explicit ForeignLock(const std::string& dir)
      : fd_(::open((dir + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    ::flock(fd_.get(), LOCK_EX);
  }
  // Closing the descriptor releases the lock.
  void let_go() { fd_.reset(); }

 private:
  Fd fd_;
};

TEST(SingleInstance, FirstStartIsPrimaryAndServes) {
  TempDir dir;
  // The first start in an empty folder gets the lock and serves; with no reader there, its payload
  // goes nowhere.
  auto guard = SingleInstance::acquire(dir.path(), build_payload("/", {"a"}), nullptr, kQuick);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->holds_lock());
  EXPECT_TRUE(guard->serving());
}

TEST(SingleInstance, SecondStartIsForwardedWithItsArguments) {
  TempDir dir;
  std::vector<ForwardedStart> received;
  // The handler runs on this thread inside serve_until_ready, so received needs no locking.
  auto primary = SingleInstance::acquire(dir.path(), "", [&](const ForwardedStart& s) { received.push_back(s); },
                                         kQuick);
  ASSERT_TRUE(primary);

  // acquire blocks until the primary answers, so it must run on another thread while this one
  // turns the main context.
  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(dir.path(), build_payload("/home/u", {"/bin/sornel", "x|y", "第二"}), nullptr,
                                   kQuick) == nullptr;
  });
  ASSERT_TRUE(serve_until_ready(second));
  EXPECT_TRUE(second.get()) << "the second start was handed over";
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].working_directory, "/home/u");
  // The bar in "x|y" splits it into two arguments on the way.
  EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"/bin/sornel", "x", "y", "第二"}));
}

TEST(SingleInstance, TheAnswerComesAfterTheHandler) {
  TempDir dir;
  std::atomic<bool> handled{false};
  std::atomic<bool> answered_early{false};
  // The handler takes 100 ms; an answer sent before it finished would find handled still false.
  auto primary = SingleInstance::acquire(dir.path(), "", [&](const ForwardedStart&) {
    std::this_thread::sleep_for(100ms);
    handled = true;
  }, kQuick);
  auto second = std::async(std::launch::async, [&] {
    auto guard = SingleInstance::acquire(dir.path(), build_payload("", {"p"}), nullptr, kQuick);
    answered_early = !handled;
    return guard == nullptr;
  });
  ASSERT_TRUE(serve_until_ready(second));
  EXPECT_TRUE(second.get());
  EXPECT_FALSE(answered_early);
}

TEST(SingleInstance, WithNoAnswerTheStartBecomesAReaderAfterTheDeadline) {
  TempDir dir;
  // The lock is held but there is no socket, so nothing can answer; after kQuick's 300 ms the
  // start stops trying to forward.
  ForeignLock held(dir.path());  // a reader still starting: lock, no socket yet
  auto guard = SingleInstance::acquire(dir.path(), build_payload("", {"p"}), nullptr, kQuick);
  ASSERT_TRUE(guard);
  // It serves the socket without the lock, which stays with the other holder.
  EXPECT_FALSE(guard->holds_lock());
  EXPECT_TRUE(guard->serving()) << "forwarded starts now come here";
}

TEST(SingleInstance, AStartDuringTheOldReadersExitTakesOverAtOnce) {
  TempDir dir;
  ForeignLock held(dir.path());
  auto second = std::async(std::launch::async, [&] {
    // With a 10 s deadline, finishing well under five seconds shows acquire takes the freed lock
    // instead of waiting the deadline out.
    return SingleInstance::acquire(dir.path(), build_payload("", {"p"}), nullptr, GuardTiming{10s, 50ms});
  });
  // Lets acquire start waiting before the lock is let go.
  std::this_thread::sleep_for(120ms);
  held.let_go();
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready) << "well before the 10 s deadline";
  auto guard = second.get();
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->holds_lock());
}

TEST(SingleInstance, AReaderEndingBeforeItAnswersDoesNotLoseTheStart) {
  TempDir dir;
  // The primary's context is never turned, so the second start's frame stays unanswered until
  // release.
  auto primary = SingleInstance::acquire(dir.path(), "", nullptr, kQuick);
  ASSERT_TRUE(primary);
  // The old reader's loop has ended: nobody serves the socket any more.
  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(dir.path(), build_payload("", {"p"}), nullptr, GuardTiming{10s, 50ms});
  });
  std::this_thread::sleep_for(150ms);
  // Release frees the lock and the socket; the waiting start must take over rather than lose its
  // start.
  primary->release();
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  auto guard = second.get();
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->holds_lock());
  EXPECT_TRUE(guard->serving());
}

TEST(SingleInstance, AStaleSocketFromAKilledReaderIsReplaced) {
  TempDir dir;
  {
    // A dead reader's leftovers: the socket file and an unlocked lock file.
    auto bound = listen_at(dir.path() + "/" + kMessageSocketName, true);
    ASSERT_TRUE(bound);
    // Closing the listener leaves a socket file that refuses connections.
    bound->fd.reset();
  }
  // acquire must replace the dead socket; the forwarded start that follows proves the new one
  // works.
  auto guard = SingleInstance::acquire(dir.path(), "", nullptr, kQuick);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(guard->holds_lock());
  EXPECT_TRUE(guard->serving());
  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(dir.path(), build_payload("", {"p"}), nullptr, kQuick) == nullptr;
  });
  ASSERT_TRUE(serve_until_ready(second));
  EXPECT_TRUE(second.get());
}

TEST(SingleInstance, ReleaseRemovesOnlyItsOwnSocket) {
  TempDir dir;
  const std::string socket_path = dir.path() + "/" + kMessageSocketName;
  auto guard = SingleInstance::acquire(dir.path(), "", nullptr, kQuick);
  ASSERT_TRUE(guard);
  EXPECT_TRUE(std::filesystem::exists(socket_path));
  guard->release();
  EXPECT_FALSE(std::filesystem::exists(socket_path));
  // release also gives up the lock.
  EXPECT_FALSE(guard->holds_lock());

  auto first = SingleInstance::acquire(dir.path(), "", nullptr, kQuick);
  ASSERT_TRUE(first);
  // Someone else's socket now sits at the name: ours must leave it alone.
  ::unlink(socket_path.c_str());
  // A listener bound at the same name after ours was unlinked; release must leave this file in
  // place.
  auto other = listen_at(socket_path, true);
  ASSERT_TRUE(other);
  first->release();
  EXPECT_TRUE(std::filesystem::exists(socket_path));
}

// Sends one raw frame and returns the answer byte, or -1 when none came.
int send_raw(const std::string& socket_path, const std::string& bytes) {
  // -2 marks a failed connection, apart from -1 for no answer byte.
  Fd fd = connect_to(socket_path);
  if (!fd.valid()) return -2;
  // The write half is shut after the bytes, so a reader waiting for the rest of a cut-short frame
  // sees the stream end.
  write_all(fd.get(), bytes.data(), bytes.size());
  ::shutdown(fd.get(), SHUT_WR);
  char answer = 0;
  // The answer is one byte; the primary answers 1 to every frame it accepts, whatever its message
  // number.
  return read_all(fd.get(), &answer, 1) ? answer : -1;
}

TEST(SingleInstance, OtherMessagesAreAnsweredButIgnoredAndBadFramesDropped) {
  TempDir dir;
  int calls = 0;
  auto guard = SingleInstance::acquire(dir.path(), "", [&](const ForwardedStart&) { ++calls; }, kQuick);
  const std::string socket_path = dir.path() + "/" + kMessageSocketName;
  struct Case {
    const char* name;
    std::string bytes;
    int answer;
    int calls;
  };
  // An unknown message number is answered but not handled. A frame cut at 10 of its 11 bytes (8 of
  // header, 3 of "|p" and NUL) or a length past the limit is dropped, with no answer and no call.
  const std::vector<Case> cases = {
      {"another message number", encode_frame(7, build_payload("", {"p"})), 1, 0},
      {"the forwarded start", encode_frame(kForwardedStartMessage, build_payload("", {"p"})), 1, 1},
      {"cut short", encode_frame(kForwardedStartMessage, build_payload("", {"p"})).substr(0, 10), -1, 0},
      {"a length past the limit", encode_frame(kForwardedStartMessage, "").substr(0, 4) + "\xff\xff\xff\xff", -1,
       0},
  };
  for (const auto& c : cases) {
    // calls is reset for each case; the handler runs on this thread inside serve_until_ready.
    calls = 0;
    auto answer = std::async(std::launch::async, [&] { return send_raw(socket_path, c.bytes); });
    ASSERT_TRUE(serve_until_ready(answer)) << c.name;
    EXPECT_EQ(answer.get(), c.answer) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

// A sender that trickles its frame a byte at a time would otherwise keep its
// connection for as long as it likes; it is cut off part way instead.
TEST(SingleInstance, ASenderTricklingItsFrameIsCutOff) {
  TempDir dir;
  int calls = 0;
  auto guard = SingleInstance::acquire(dir.path(), "", [&](const ForwardedStart&) { ++calls; }, kQuick);
  const std::string socket_path = dir.path() + "/" + kMessageSocketName;
  // "|", forty 'p's and a NUL make a 42-byte payload and a 50-byte frame. At 200 ms a byte that
  // would take ten seconds, far past kQuick's 2 s.
  const std::string frame = encode_frame(kForwardedStartMessage, build_payload("", {std::string(40, 'p')}));
  std::atomic<bool> cut_off{false};
  auto answer = std::async(std::launch::async, [&] {
    Fd fd = connect_to(socket_path);
    if (!fd.valid()) return -2;
    for (char byte : frame) {
      // Each byte comes well within any per-receive limit.
      std::this_thread::sleep_for(200ms);
      // MSG_NOSIGNAL turns writing to a closed connection into a failed send rather than a SIGPIPE
      // that would end the test process.
      if (::send(fd.get(), &byte, 1, MSG_NOSIGNAL) != 1) {
        cut_off = true;
        return -1;
      }
    }
    ::shutdown(fd.get(), SHUT_WR);
    char reply = 0;
    return read_all(fd.get(), &reply, 1) ? reply : -1;
  });
  // The loop keeps turning while the bytes trickle in; the deadline ends it.
  ASSERT_TRUE(serve_until_ready(answer));
  EXPECT_EQ(answer.get(), -1);
  EXPECT_TRUE(cut_off.load()) << "the whole frame got through";
  // No part of the trickled frame reaches the handler.
  EXPECT_EQ(calls, 0);
}

TEST(SingleInstance, AnotherUsersStartIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);  // let the other user reach the socket at all
  int calls = 0;
  auto guard = SingleInstance::acquire(dir.path(), "", [&](const ForwardedStart&) { ++calls; }, kQuick);
  const std::string socket_path = dir.path() + "/" + kMessageSocketName;
  ::chmod(socket_path.c_str(), 0777);
  // The fork runs inside the async task, so this thread keeps turning the main context while the
  // child waits for its answer.
  auto child = std::async(std::launch::async, [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The child exits with 3 if it cannot become the other user, 0 if the reader answered 1, and
      // 1 otherwise.
      if (::setuid(65534) != 0) ::_exit(3);
      ::_exit(send_raw(socket_path, encode_frame(kForwardedStartMessage, build_payload("", {"p"}))) == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
  ASSERT_TRUE(serve_until_ready(child));
  EXPECT_EQ(child.get(), 1) << "no answer for another user";
  EXPECT_EQ(calls, 0);
}


// A peer that sends the start of a header and then nothing: the reader's
// loop goes on, and a real start that comes meanwhile is handled while the
// silent connection is still waiting.
TEST(SingleInstance, AHalfSentMessageNeverHoldsTheLoop) {
  TempDir dir;
  std::vector<ForwardedStart> received;
  // The third timing is 60 s here, so the silent connections are not cut off during the test.
  auto guard = SingleInstance::acquire(dir.path(), "", [&](const ForwardedStart& s) { received.push_back(s); },
                                       GuardTiming{300ms, 50ms, 60s});
  const std::string socket_path = dir.path() + "/" + kMessageSocketName;
  std::vector<Fd> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(connect_to(socket_path));
    ASSERT_TRUE(silent.back().valid());
    // Only the first four of the header's eight bytes, the message field, and then nothing more.
    ASSERT_TRUE(write_all(silent.back().get(), "\x01\x00\x00\x00", 4));
  }
  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(dir.path(), build_payload("/w", {"/bin/sornel", "--x"}), nullptr, kQuick) == nullptr;
  });
  ASSERT_TRUE(serve_until_ready(second));
  EXPECT_TRUE(second.get());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"/bin/sornel", "--x"}));
  // All three silent connections are still open after the real start was handled.
  EXPECT_EQ(guard->connections(), 3u) << "the silent senders are still waited for, not waited on";
}

// Silent connections beyond a handful give way, oldest first: they cannot
// use up the reader's descriptors.
TEST(SingleInstance, SilentConnectionsAreBounded) {
  TempDir dir;
  auto guard = SingleInstance::acquire(dir.path(), "", nullptr, GuardTiming{300ms, 50ms, 60s});
  const std::string socket_path = dir.path() + "/" + kMessageSocketName;
  std::vector<Fd> silent;
  for (int i = 0; i < 40; ++i) {
    silent.push_back(connect_to(socket_path));
    ASSERT_TRUE(silent.back().valid());
    // A few non-blocking turns let the reader accept each connection before the next arrives.
    for (int turn = 0; turn < 5; ++turn) g_main_context_iteration(nullptr, FALSE);
  }
  // However many were let go, no more than 16 stay open.
  EXPECT_LE(guard->connections(), 16u);
  char byte = 0;
  // Reading the first connection finds it closed by the reader.
  EXPECT_FALSE(read_all(silent.front().get(), &byte, 1)) << "the oldest was let go";
}

// The files go whole, in a frame of their own; the payload stays as it was.
TEST(SingleInstance, TheFilesToOpenArriveWhole) {
  TempDir dir;
  std::vector<ForwardedStart> received;
  auto primary = SingleInstance::acquire(dir.path(), "", [&](const ForwardedStart& s) { received.push_back(s); },
                                         kQuick);
  // Paths with bars, and bytes the payload would change, arrive exactly; the arguments still come
  // split, as the payload always makes them.
  const std::vector<std::string> paths = {"/books/a|b.txt", std::string("/\xb6\xc1|dir/rel.txt")};
  const std::string payload = build_payload("", {"/bin/sornel", "books/a|b.txt"});
  auto second = std::async(std::launch::async, [&] {
    // StartMessage carries both the payload and the paths; the paths go in a frame of their own
    // ahead of the start.
    return SingleInstance::acquire(dir.path(), StartMessage{payload, paths}, nullptr, kQuick) == nullptr;
  });
  ASSERT_TRUE(serve_until_ready(second));
  EXPECT_TRUE(second.get());
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].paths, paths);
  EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"/bin/sornel", "books/a", "b.txt"}));
}

// A reader from before the paths frame answers it as an unknown message and
// lets go; the start is then sent alone, as that reader knows it.
TEST(SingleInstance, AnOlderReaderStillGetsTheStart) {
  TempDir dir;
  const std::string socket_path = dir.path() + "/" + kMessageSocketName;
  // A fake reader, a bound socket plus a held lock, so acquire forwards instead of taking over.
  auto bound = listen_at(socket_path, true);
  ASSERT_TRUE(bound);
  ForeignLock held(dir.path());
  auto older = std::async(std::launch::async, [&] {
    std::vector<std::uint32_t> messages;
    // Accepts two connections; for each it reads the header and body, records the message number
    // and answers 1 without acting on the frame.
    for (int i = 0; i < 2; ++i) {
      Fd c(::accept(bound->fd.get(), nullptr, nullptr));
      std::string header(8, '\0');
      if (!read_all(c.get(), header.data(), 8)) break;
      const auto h = decode_frame_header(header);
      std::string body(h->length, '\0');
      read_all(c.get(), body.data(), body.size());
      messages.push_back(h->message);
      const char handled = 1;
      write_all(c.get(), &handled, 1);
    }
    return messages;
  });
  // acquire sends the paths frame, then the start in a frame of its own; both are answered, so it
  // returns null.
  auto second = SingleInstance::acquire(dir.path(), StartMessage{build_payload("", {"p"}), std::vector<std::string>{"/a.txt"}},
                                        nullptr, GuardTiming{10s, 50ms, 2s});
  EXPECT_FALSE(second) << "handed over";
  ASSERT_EQ(older.wait_for(5s), std::future_status::ready);
  // The paths frame comes first, then the forwarded start.
  EXPECT_EQ(older.get(), (std::vector<std::uint32_t>{kOpenPathsMessage, kForwardedStartMessage}));
}

}  // namespace
}  // namespace sornel::instance
