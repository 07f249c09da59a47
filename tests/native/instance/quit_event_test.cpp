/*
 * Drives the quit event. QuitEvent::create makes a socket in a folder, start_waiter runs a waiter
 * that calls the given callback when a signal comes, and signal_quit_event reaches every such
 * socket in that folder. A waiter acts on one signal and then closes its socket. Silent
 * connections, dead sockets and peers of another user cause no quit. Each test uses a TempDir as
 * the folder and waits on a promise to learn whether the callback ran.
 */
#include "instance/quit_event.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "instance/runtime_dir.h"
#include "temp_dir.h"

namespace sornel::instance {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Turns the waiter's callback into a one-shot promise the test thread can wait on; the callback
// captures this, so a Posted must outlive the waiter holding it.
struct Posted {
  std::promise<void> promise;
  std::future<void> future = promise.get_future();
  std::function<void()> post() {
    return [this] { promise.set_value(); };
  }
  // The five-second default is a generous bound for a signal that should come; shorter waits show
  // that one never comes.
  bool arrived(std::chrono::milliseconds within = 5s) { return future.wait_for(within) == std::future_status::ready; }
};

TEST(QuitEvent, OneSignalPostsTheQuit) {
  TempDir dir;
  auto event = QuitEvent::create(dir.path());
  ASSERT_TRUE(event) << event.error();
  Posted posted;
  ASSERT_TRUE(event->start_waiter(posted.post()));
  signal_quit_event(dir.path());
  EXPECT_TRUE(posted.arrived());
  // One signal only: the waiter has closed its socket.
  std::this_thread::sleep_for(50ms);
  // Connecting fails once the waiter has closed its socket after the single signal.
  EXPECT_FALSE(connect_to(event->path()).valid());
  event->remove_file();
  EXPECT_FALSE(std::filesystem::exists(event->path()));
}

TEST(QuitEvent, SignalWithoutAReaderDoesNothing) {
  TempDir dir;
  // With no socket, or a folder that does not exist, signalling returns quietly.
  signal_quit_event(dir.path());
  signal_quit_event(dir.path() + "/missing");
  // A dead reader's file: connect is refused, nothing happens.
  auto bound = listen_at(dir.path() + "/" + kQuitEventName, false);
  ASSERT_TRUE(bound);
  // Closing the listener leaves its file behind, as a reader that died would.
  bound->fd.reset();
  signal_quit_event(dir.path());
}

TEST(QuitEvent, AStaleFileIsReplaced) {
  TempDir dir;
  {
    // This listener closes at the end of the block, leaving a stale file at the usual name.
    auto dead = listen_at(dir.path() + "/" + kQuitEventName, false);
    ASSERT_TRUE(dead);
  }
  auto event = QuitEvent::create(dir.path());
  ASSERT_TRUE(event) << event.error();
  // create replaces the stale file and takes the usual name rather than a new one.
  EXPECT_EQ(event->path(), dir.path() + "/" + kQuitEventName);
  Posted posted;
  ASSERT_TRUE(event->start_waiter(posted.post()));
  signal_quit_event(dir.path());
  EXPECT_TRUE(posted.arrived());
}

TEST(QuitEvent, TwoReadersBothHearOneSignal) {
  TempDir dir;
  auto first = QuitEvent::create(dir.path());
  ASSERT_TRUE(first);
  Posted first_posted;
  ASSERT_TRUE(first->start_waiter(first_posted.post()));
  auto second = QuitEvent::create(dir.path());
  ASSERT_TRUE(second) << second.error();
  // With the usual name held by a live reader, the second reader gets a socket of its own, and one
  // signal still reaches both.
  EXPECT_NE(second->path(), first->path());
  Posted second_posted;
  ASSERT_TRUE(second->start_waiter(second_posted.post()));
  signal_quit_event(dir.path());
  EXPECT_TRUE(first_posted.arrived());
  EXPECT_TRUE(second_posted.arrived());
}

TEST(QuitEvent, ASilentConnectionIsNoSignal) {
  TempDir dir;
  auto event = QuitEvent::create(dir.path());
  ASSERT_TRUE(event);
  Posted posted;
  ASSERT_TRUE(event->start_waiter(posted.post()));
  {
    // Connects and hangs up without sending anything; the waiter must not take that as a signal
    // and must keep listening.
    Fd silent = connect_to(event->path());
    ASSERT_TRUE(silent.valid());
  }
  // 300 ms without the callback shows the silent connection was ignored; the real signal after it
  // still gets through.
  EXPECT_FALSE(posted.arrived(300ms));
  signal_quit_event(dir.path());
  EXPECT_TRUE(posted.arrived());
}

TEST(QuitEvent, AnotherUsersSignalIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  auto event = QuitEvent::create(dir.path());
  ASSERT_TRUE(event);
  ::chmod(event->path().c_str(), 0777);
  Posted posted;
  ASSERT_TRUE(event->start_waiter(posted.post()));
  // The folder and socket are open to everyone, so if the child's signal is refused, the refusal
  // comes from the waiter and not from file permissions.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child's exit code tells how far it got: 3 if it could not switch user, 2 if it could not
    // connect, 0 once it connected.
    if (::setuid(65534) != 0) ::_exit(3);
    Fd fd = connect_to(event->path());
    if (!fd.valid()) ::_exit(2);
    // The waiter may already have hung up on us, so the write may fail.
    const char byte = 1;
    ::send(fd.get(), &byte, 1, MSG_NOSIGNAL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The child must reach the socket for the test to mean anything; even so, the quit must not
  // come.
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user did get through to the socket";
  EXPECT_FALSE(posted.arrived(300ms));
}

// run_quit_signaller is run with TMPDIR pointing at an empty folder and XDG_RUNTIME_DIR unset. It
// must return 0 and create nothing there.
TEST(QuitSignaller, NeverMakesTheFolder) {
  TempDir tmp;
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";
  const char* old_xdg = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(run_quit_signaller(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  // Restores both variables, unsetting the ones that were unset before.
  old_tmp ? ::setenv("TMPDIR", saved_tmp.c_str(), 1) : ::unsetenv("TMPDIR");
  old_xdg ? ::setenv("XDG_RUNTIME_DIR", saved_xdg.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace sornel::instance
