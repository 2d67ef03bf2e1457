// Local sockets: what one end writes reaches the other whole and in order,
// a hang-up is told once, nobody listening is told apart from a busy
// listener, and a listening socket is this user's alone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/LocalSocket.h"
#include "platform/process/detail/QtApplication.h"
#include "support/HangBound.h"
#include "support/KilledChild.h"
#include "support/TempDir.h"

namespace {

using platform::LocalConnection;
using platform::LocalLock;
using platform::LocalServer;
using platform::LocalServerLimits;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Runs the event loop until `done` holds, or gives up after the far bound
// that tells a hang from a slow machine.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = testsupport::kHangBoundMs) {
  platform::detail::EnsureGuiApplication();
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A server that keeps what each connection sent and whether it hung up,
// and how many of its connections were open at most at one time.
struct Collector {
  struct Peer {
    std::unique_ptr<LocalConnection> connection;
    std::string received;
    int hangUps = 0;
  };
  LocalServer server;
  std::vector<std::unique_ptr<Peer>> peers;
  int open = 0;
  int mostOpen = 0;

  bool Listen(const std::string& name, const LocalServerLimits& limits = {}) {
    platform::detail::EnsureGuiApplication();
    server.SetLimits(limits);
    server.OnConnection([this](std::unique_ptr<LocalConnection> connection) {
      peers.push_back(std::make_unique<Peer>());
      Peer* peer = peers.back().get();
      peer->connection = std::move(connection);
      mostOpen = std::max(mostOpen, ++open);
      peer->connection->Watch([peer](std::string_view bytes) { peer->received += bytes; },
                              [this, peer] {
                                ++peer->hangUps;
                                --open;
                                peer->connection.reset();
                              });
    });
    return server.Listen(name);
  }
};

// Runs the event loop, waiting for events, for `ms`.
void RunEventLoopFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Whether the client's other end hung up (it reads no bytes, only the end).
bool HungUp(int fd) {
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// A plain client socket connected to `path`; -1 when it cannot connect.
int ConnectRaw(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// Counts the socket notifiers' wake-ups in this thread.
class WakeUpCounter : public QObject {
 public:
  WakeUpCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~WakeUpCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::SockAct) ++count;
    return false;
  }
};

TEST(LocalSocket, BytesArriveWholeAndInOrderAndAHangUpIsToldOnce) {
  TempDir dir;
  Collector listener;
  ASSERT_TRUE(listener.Listen(dir.File("s")));
  EXPECT_TRUE(listener.server.IsListening());

  // More than the socket's buffer holds: the writer waits for room while
  // the reader is busy elsewhere (here: a thread of its own writes).
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
  std::unique_ptr<LocalConnection> writer = LocalConnection::Connect(dir.File("s"), 1000);
  ASSERT_NE(writer, nullptr);
  bool written = false;
  std::thread sender([&] { written = writer->Write(large, 10000); });
  ASSERT_TRUE(RunUntil([&] { return !listener.peers.empty() && listener.peers[0]->received.size() == large.size(); }));
  sender.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(listener.peers[0]->received == large);
  EXPECT_EQ(listener.peers[0]->hangUps, 0);

  // Bytes written just before the hang-up still arrive, then the hang-up.
  ASSERT_TRUE(writer->Write("last", 1000));
  writer.reset();
  ASSERT_TRUE(RunUntil([&] { return listener.peers[0]->hangUps > 0; }));
  EXPECT_EQ(listener.peers[0]->received.substr(large.size()), "last");
  QCoreApplication::processEvents();
  EXPECT_EQ(listener.peers[0]->hangUps, 1);
}

// Replies go the other way on the same connection, and a connection may be
// deleted from within its own callback.
TEST(LocalSocket, AConnectionAnswersAndMayGoFromItsOwnCallback) {
  TempDir dir;
  LocalServer server;
  platform::detail::EnsureGuiApplication();
  std::unique_ptr<LocalConnection> accepted;
  server.OnConnection([&](std::unique_ptr<LocalConnection> connection) {
    accepted = std::move(connection);
    accepted->Watch(
        [&](std::string_view bytes) {
          if (bytes.find('\n') == std::string_view::npos) return;
          accepted->Write("pong\n", 1000);
          accepted.reset();  // from within its own callback
        },
        [] {});
  });
  ASSERT_TRUE(server.Listen(dir.File("s")));

  std::unique_ptr<LocalConnection> client = LocalConnection::Connect(dir.File("s"), 1000);
  ASSERT_NE(client, nullptr);
  std::string answer;
  bool hungUp = false;
  client->Watch([&](std::string_view bytes) { answer += bytes; }, [&] { hungUp = true; });
  ASSERT_TRUE(client->Write("ping\n", 1000));
  ASSERT_TRUE(RunUntil([&] { return hungUp; }));
  EXPECT_EQ(answer, "pong\n");
  EXPECT_EQ(accepted, nullptr);

  // Writing to a peer that hung up fails; it does not end the process.
  bool refused = false;
  for (int i = 0; i < 100 && !refused; ++i) refused = !client->Write("more", 100);
  EXPECT_TRUE(refused);
}

TEST(LocalSocket, NobodyListeningIsToldAtOnce) {
  TempDir dir;
  // No file at all, and a file left behind with nobody listening on it.
  EXPECT_EQ(LocalConnection::Connect(dir.File("none"), 1000), nullptr);
  {
    Collector ended;
    ASSERT_TRUE(ended.Listen(dir.File("ended")));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("ended"))) << "a server removes its socket when it goes";
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir.File("stale");
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(stale);  // the file stays, nobody listens
  // Given all the time there is, a connection that waited for a listener
  // would wait it out.
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(LocalConnection::Connect(path, testsupport::kHangBoundMs), nullptr);
  EXPECT_LT(clock.elapsed(), testsupport::kHangBoundMs / 2) << "nobody listening is not waited for";

  EXPECT_TRUE(LocalServer::Remove(path));
  EXPECT_FALSE(LocalServer::Remove(path));
  Collector taken;
  EXPECT_TRUE(taken.Listen(path));
}

// The socket is the user's alone from the first moment, and a socket of the
// same name left behind is replaced.
TEST(LocalSocket, AListeningSocketIsThisUsersAlone) {
  TempDir dir;
  ::umask(0);
  Collector listener;
  const bool listening = listener.Listen(dir.File("s"));
  ::umask(022);
  ASSERT_TRUE(listening);
  struct stat status {};
  ASSERT_EQ(::stat(dir.File("s").c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // Nothing else is left in the folder (the private one it was made in).
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"s"});
  EXPECT_FALSE(listener.server.Listen(dir.File("t"))) << "one name per server";
}

// A name that is no absolute path lies in the temporary folder, as Qt's
// local sockets place theirs; a path no socket address holds is refused.
TEST(LocalSocket, NamesAndPathsTooLong) {
  TempDir dir;
  ScopedEnv env("TMPDIR", dir.Path());
  EXPECT_EQ(platform::LocalSocketPath("launcher"), dir.File("launcher"));
  EXPECT_EQ(platform::LocalSocketPath("/run/x"), "/run/x");
  Collector listener;
  ASSERT_TRUE(listener.Listen("launcher"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("launcher")));
  EXPECT_NE(LocalConnection::Connect("launcher", 1000), nullptr);

  const std::string tooLong = dir.File(std::string(sizeof(sockaddr_un::sun_path), 'x'));
  LocalServer refused;
  EXPECT_FALSE(refused.Listen(tooLong));
  EXPECT_EQ(LocalConnection::Connect(tooLong, 100), nullptr);
}

// Only the owner's socket is connected to: a socket file of another user
// (the uid check told so) or something that is no socket is not, and the
// listener is never even reached.
TEST(LocalSocket, OnlyTheOwnersSocketIsConnectedTo) {
  TempDir dir;
  Collector listener;
  ASSERT_TRUE(listener.Listen(dir.File("s")));
  testsupport::WriteText(dir.File("plain"), "");
  const uid_t me = ::geteuid();
  EXPECT_EQ(LocalConnection::ConnectToOwner(dir.File("s"), 1000, me + 1), nullptr) << "another user's socket";
  EXPECT_EQ(LocalConnection::ConnectToOwner(dir.File("plain"), 1000, me), nullptr) << "no socket";
  EXPECT_EQ(LocalConnection::ConnectToOwner(dir.File("none"), 1000, me), nullptr) << "nothing there";
  RunEventLoopFor(50);
  EXPECT_TRUE(listener.peers.empty()) << "the refused ones never connected";

  std::unique_ptr<LocalConnection> own = LocalConnection::ConnectToOwner(dir.File("s"), 1000, me);
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(own->Write("mine", 1000));
  ASSERT_TRUE(RunUntil([&] { return !listener.peers.empty() && listener.peers[0]->received == "mine"; }));
}

// A listener hands on only connections of its peer owner's processes;
// anyone else's is closed at once, nothing read from it.
TEST(LocalServer, ConnectionsOfAnotherUserAreClosedUnread) {
  TempDir dir;
  Collector listener;
  listener.server.SetPeerOwner(::geteuid() + 1);  // this process stands for someone else
  ASSERT_TRUE(listener.Listen(dir.File("s")));
  const int client = ConnectRaw(dir.File("s"));
  ASSERT_GE(client, 0);
  ASSERT_EQ(::send(client, "files", 5, MSG_NOSIGNAL), 5);
  EXPECT_TRUE(RunUntil([&] { return HungUp(client); }));
  EXPECT_TRUE(listener.peers.empty());
  ::close(client);
}

// A flood of connections that send nothing costs the listener at most its
// bound of open ones, each dropped once its time is up, and a connection
// that comes with its bytes after the flood still gets through.
TEST(LocalServer, IdleConnectionsAreBoundedAndDropped) {
  TempDir dir;
  Collector listener;
  ASSERT_TRUE(listener.Listen(dir.File("s"), LocalServerLimits{4, 300, 250}));
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    const int fd = ConnectRaw(dir.File("s"));
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  std::unique_ptr<LocalConnection> handOver = LocalConnection::Connect(dir.File("s"), 1000);
  ASSERT_NE(handOver, nullptr);
  ASSERT_TRUE(handOver->Write("pages", 1000));
  EXPECT_TRUE(RunUntil([&] {
    return std::any_of(listener.peers.begin(), listener.peers.end(), [](const auto& p) { return p->received == "pages"; });
  }));
  EXPECT_LE(listener.mostOpen, 4);
  // Every idle one is hung up on: pushed out by newer ones, or its time up.
  EXPECT_TRUE(RunUntil([&] { return std::all_of(idle.begin(), idle.end(), HungUp); }));
  EXPECT_TRUE(RunUntil([&] { return listener.open == 0; }));
  for (const int fd : idle) ::close(fd);

  // One that stays connected, sending nothing, is dropped once its time is up.
  const int late = ConnectRaw(dir.File("s"));
  ASSERT_GE(late, 0);
  ASSERT_TRUE(RunUntil([&] { return listener.open == 1; }));
  EXPECT_TRUE(RunUntil([&] { return HungUp(late); }));
  EXPECT_EQ(listener.open, 0);
  ::close(late);
}

// A connection its owner lets go from within its own callback, which then
// runs a nested event loop (a dialog asking about the files just handed
// over), calls nothing more while it waits to be deleted: not the end of
// its lifetime, which passes meanwhile.
TEST(LocalServer, AConnectionLetGoInItsCallbackStaysQuietThroughANestedEventLoop) {
  TempDir dir;
  platform::detail::EnsureGuiApplication();
  LocalServer server;
  server.SetLimits(LocalServerLimits{4, 100, 50});
  std::unique_ptr<LocalConnection> accepted;
  bool asked = false;
  int closedCalls = 0;
  server.OnConnection([&](std::unique_ptr<LocalConnection> connection) {
    accepted = std::move(connection);
    accepted->Watch(
        [&](std::string_view) {
          // This very callback goes with the connection: what is used after
          // is taken out first.
          bool* done = &asked;
          std::unique_ptr<LocalConnection> gone = std::move(accepted);
          gone.reset();
          RunEventLoopFor(400);
          *done = true;
        },
        [&] { ++closedCalls; });
  });
  ASSERT_TRUE(server.Listen(dir.File("s")));
  std::unique_ptr<LocalConnection> client = LocalConnection::Connect(dir.File("s"), 1000);
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->Write("files", 1000));
  ASSERT_TRUE(RunUntil([&] { return asked; }));
  RunEventLoopFor(200);
  EXPECT_EQ(closedCalls, 0);
}

// A process without a free descriptor cannot accept: the listener then
// rests for a while instead of being woken again at once, and takes the
// waiting connections once descriptors are free again.
TEST(LocalServer, OutOfDescriptorsTheListenerRestsInsteadOfSpinning) {
  TempDir dir;
  Collector listener;
  ASSERT_TRUE(listener.Listen(dir.File("s"), LocalServerLimits{32, 0, 250}));
  std::vector<int> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(ConnectRaw(dir.File("s")));
  // The descriptor table filled up to a lowered limit.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(highest + 16);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> filler;
  for (int fd; (fd = ::dup(0)) >= 0;) filler.push_back(fd);
  int wakeUps = 0;
  {
    WakeUpCounter counter;
    RunEventLoopFor(600);
    wakeUps = counter.count;
  }
  for (const int fd : filler) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  // Woken at the start and after each rest: a handful, not thousands.
  EXPECT_LE(wakeUps, 10);
  EXPECT_TRUE(listener.peers.empty());
  EXPECT_TRUE(RunUntil([&] { return listener.peers.size() == clients.size(); }));
  for (const int fd : clients) ::close(fd);
}

// The claim's lock has one holder at a time, is free again when its holder
// goes (its file with it) or is killed, and a waiter gets it then.
TEST(LocalLock, OneHolderAtATimeAndNoneLeftBehind) {
  TempDir dir;
  const std::string path = dir.File("s.lock");
  {
    auto first = std::make_unique<LocalLock>(path);
    ASSERT_TRUE(first->TryLock(1000));
    LocalLock second(path);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(second.TryLock(50));
    EXPECT_GE(clock.elapsed(), 40);
    EXPECT_FALSE(second.IsLocked());

    // A waiter takes it as soon as the holder goes (whose file goes first).
    std::atomic<bool> taken{false};
    std::thread waiter([&] { taken = second.TryLock(testsupport::kHangBoundMs); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(taken.load());
    first.reset();
    waiter.join();
    EXPECT_TRUE(taken.load());
    LocalLock third(path);
    EXPECT_FALSE(third.TryLock(0));
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the last holder removes the file";

  // A holder killed with the lock in hand leaves the file, not the lock.
  testsupport::KillWhenReady([&](int ready) {
    LocalLock killed(path);
    if (killed.TryLock(1000)) testsupport::SayReady(ready);
    for (;;) ::pause();
  });
  EXPECT_TRUE(std::filesystem::exists(path));
  LocalLock after(path);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(after.TryLock(testsupport::kHangBoundMs));
  EXPECT_LT(clock.elapsed(), testsupport::kHangBoundMs / 2) << "no wait for a lock nobody holds";
}

// A lock file that is not the claimant's own (another user's, as the uid
// check tells; or a link planted there) says nothing about the claimant's
// processes: it is replaced by a new file at once, not waited for.
TEST(LocalLock, AnotherUsersLockFileIsReplacedNotWaitedFor) {
  TempDir dir;
  const std::string path = dir.File("s.lock");
  LocalLock theirs(path);
  ASSERT_TRUE(theirs.TryLock(0));
  struct stat held {};
  ASSERT_EQ(::stat(path.c_str(), &held), 0);

  LocalLock mine(path, ::geteuid() + 1);  // the holder's file is no file of this user's
  EXPECT_TRUE(mine.TryLock(testsupport::kHangBoundMs)) << "the holder's lock was waited for";
  struct stat now {};
  ASSERT_EQ(::lstat(path.c_str(), &now), 0);
  EXPECT_NE(now.st_ino, held.st_ino) << "a new lock file in its place";

  const std::string linked = dir.File("l.lock");
  std::filesystem::create_symlink(dir.File("target"), linked);
  LocalLock throughLink(linked);
  EXPECT_TRUE(throughLink.TryLock(0));
  EXPECT_FALSE(std::filesystem::exists(dir.File("target"))) << "the link is not followed";
  EXPECT_FALSE(std::filesystem::is_symlink(linked));
}

}  // namespace
