#include "platform/desktop/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace platform {
namespace {

using SocketClock = std::chrono::steady_clock;

// A listener's socket is made in a folder of this name (and unique
// letters) beside its place, under this name.
constexpr std::string_view kMadeFolderPrefix = ".pennet-";
constexpr std::string_view kMadeSocketName = "s";

// The address of `path`; false when the path does not fit in one.
bool MakeSocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int SocketMsUntil(SocketClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SocketClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// The user the process at the other end of a connected socket runs as.
bool PeerUser(int fd, uid_t& user) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
  user = credentials.uid;
  return true;
}

// Failures of accept that say the process (or the system) has no room for
// another descriptor now: waking again at once would find the same.
bool OutOfDescriptors(int error) {
  return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

}  // namespace

// The connections a listener accepted and that are still open, oldest
// first. Shared with them, so that one closing after its listener went
// finds no listener to tell.
struct ServerLedger {
  std::vector<LocalConnection*> open;

  void Leave(LocalConnection* connection) { std::erase(open, connection); }
};

// Qt's notifier on a descriptor, which the owner may destroy from within
// the callback: the notifier then goes once the event loop is back, and
// until then neither it nor its timers call anything (the callback may run
// a nested event loop meanwhile, a dialog).
class SocketReadNotifier {
 public:
  SocketReadNotifier(int fd, std::function<void()> onReadable)
      : notifier_(new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read)),
        state_(std::make_shared<State>()) {
    QObject::connect(notifier_, &QSocketNotifier::activated,
                     [state = state_, call = std::move(onReadable)] { Call(*state, call); });
  }
  ~SocketReadNotifier() {
    state_->gone = true;
    notifier_->setEnabled(false);
    if (state_->depth > 0)
      notifier_->deleteLater();
    else
      delete notifier_;
  }
  SocketReadNotifier(const SocketReadNotifier&) = delete;
  SocketReadNotifier& operator=(const SocketReadNotifier&) = delete;

  void Stop() { notifier_->setEnabled(false); }
  // Stops watching for `ms`, then watches again (unless destroyed first).
  void PauseFor(int ms) {
    notifier_->setEnabled(false);
    QTimer::singleShot(ms, notifier_, [notifier = notifier_, state = state_] {
      if (!state->gone) notifier->setEnabled(true);
    });
  }
  // Calls `onDue` once after `ms`, unless this notifier is destroyed first;
  // the owner may destroy it from there.
  void CallAfter(int ms, std::function<void()> onDue) {
    auto* timer = new QTimer(notifier_);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [state = state_, call = std::move(onDue)] { Call(*state, call); });
    timer->start(std::max(ms, 0));
  }
  // Expires when the owner destroys this notifier.
  std::weak_ptr<const char> Alive() const { return token_; }

 private:
  struct State {
    int depth = 0;      // callbacks under way
    bool gone = false;  // the owner destroyed this notifier
  };
  static void Call(State& state, const std::function<void()>& call) {
    if (state.gone) return;
    ++state.depth;
    call();
    --state.depth;
  }
  QSocketNotifier* notifier_;
  std::shared_ptr<State> state_;
  std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

struct LocalConnection::Watcher {
  std::function<void(std::string_view)> onBytes;
  std::function<void()> onClosed;
  std::unique_ptr<SocketReadNotifier> notifier;
};

struct LocalServer::Notifier : SocketReadNotifier {
  using SocketReadNotifier::SocketReadNotifier;
};

std::string LocalSocketPath(const std::string& name) {
  if (name.empty() || name.front() == '/') return name;
  return JoinPath(TempFolder(), name);
}

uid_t CurrentUserId() { return ::geteuid(); }

// ---- connections ------------------------------------------------------------

LocalConnection::LocalConnection(int fd) : fd_(fd) {}

LocalConnection::~LocalConnection() { Close(); }

std::unique_ptr<LocalConnection> LocalConnection::Connect(const std::string& name, int timeoutMs) {
  sockaddr_un address;
  if (!MakeSocketAddress(LocalSocketPath(name), address)) return nullptr;
  const SocketClock::time_point deadline = SocketClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return std::unique_ptr<LocalConnection>(new LocalConnection(fd));
    const int error = errno;
    ::close(fd);
    // A listener whose queue of new connections is full is busy, not
    // gone: it is asked again until the time is up. Anything else (no file,
    // nobody listening on it) means nobody listens.
    if ((error != EAGAIN && error != EINTR) || SocketClock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::unique_ptr<LocalConnection> LocalConnection::ConnectToOwner(const std::string& name, int timeoutMs,
                                                                 uid_t owner) {
  struct stat status {};
  if (::lstat(LocalSocketPath(name).c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != owner)
    return nullptr;
  std::unique_ptr<LocalConnection> connection = Connect(name, timeoutMs);
  uid_t peer = 0;
  if (connection == nullptr || !PeerUser(connection->fd_, peer) || peer != owner) return nullptr;
  return connection;
}

bool LocalConnection::Write(std::string_view bytes, int timeoutMs) {
  if (fd_ < 0) return false;
  const SocketClock::time_point deadline = SocketClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int left = SocketMsUntil(deadline);
      if (left == 0) return false;
      pollfd room{fd_, POLLOUT, 0};
      ::poll(&room, 1, left);
      continue;
    }
    return false;
  }
  return true;
}

void LocalConnection::Watch(std::function<void(std::string_view)> onBytes, std::function<void()> onClosed) {
  if (fd_ < 0) return;
  watcher_ = std::make_unique<Watcher>();
  watcher_->onBytes = std::move(onBytes);
  watcher_->onClosed = std::move(onClosed);
  watcher_->notifier = std::make_unique<SocketReadNotifier>(fd_, [this] { ReadAvailable(); });
  if (endOfLife_ != SocketClock::time_point{})
    watcher_->notifier->CallAfter(SocketMsUntil(endOfLife_), [this] { Expire(); });
}

void LocalConnection::Expire() {
  std::function<void()> closed = watcher_ ? std::exchange(watcher_->onClosed, nullptr) : nullptr;
  Close();
  if (closed) closed();  // may delete this connection
}

// What is waiting is read in one go, up to a bound: a peer that never
// stops writing gets the rest on the event loop's next round, so the window
// keeps answering. A callback that deletes the connection ends the reading.
void LocalConnection::ReadAvailable() {
  const std::weak_ptr<const char> alive = watcher_->notifier->Alive();
  char buffer[4096];
  for (int round = 0; round < 16; ++round) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      if (watcher_->onBytes) watcher_->onBytes(std::string_view(buffer, static_cast<std::size_t>(n)));
      if (alive.expired()) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // Hung up (or broken): nothing more comes.
    watcher_->notifier->Stop();
    const std::function<void()> closed = std::exchange(watcher_->onClosed, nullptr);
    if (closed) closed();
    return;
  }
}

void LocalConnection::Close() {
  watcher_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (ledger_) ledger_->Leave(this);
  ledger_.reset();
}

// ---- listening ----------------------------------------------------------------

LocalServer::LocalServer() : peerOwner_(CurrentUserId()), ledger_(std::make_shared<ServerLedger>()) {}

LocalServer::~LocalServer() {
  // Connections still open stay their owners'; they no longer count here.
  for (LocalConnection* connection : ledger_->open) connection->ledger_.reset();
  notifier_.reset();
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

void LocalServer::OnConnection(std::function<void(std::unique_ptr<LocalConnection>)> handler) {
  handler_ = std::move(handler);
}

// The socket is made in a private folder beside its place, restricted to
// this user and only then moved there, so no one else can connect to it at
// any moment.
bool FitsLocalSocket(const std::string& path) {
  sockaddr_un address;
  const std::string made = JoinPath(JoinPath(FolderOf(path), UniqueName(kMadeFolderPrefix, "")), kMadeSocketName);
  return MakeSocketAddress(path, address) && MakeSocketAddress(made, address);
}

bool LocalServer::Listen(const std::string& name) {
  if (fd_ >= 0) return false;
  const std::string path = LocalSocketPath(name);
  sockaddr_un address;
  if (!MakeSocketAddress(path, address)) return false;
  std::string folder;
  if (!MakeTempFolderInside(FolderOf(path), kMadeFolderPrefix, folder)) return false;
  const std::string made = JoinPath(folder, kMadeSocketName);
  sockaddr_un madeAddress;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool ok = fd >= 0 && MakeSocketAddress(made, madeAddress) &&
            ::bind(fd, reinterpret_cast<const sockaddr*>(&madeAddress), sizeof madeAddress) == 0;
  const bool bound = ok;
  ok = ok && ::listen(fd, SOMAXCONN) == 0 && ::chmod(made.c_str(), S_IRWXU) == 0 &&
       ::rename(made.c_str(), path.c_str()) == 0;
  if (bound && !ok) ::unlink(made.c_str());
  ::rmdir(folder.c_str());
  if (!ok) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  notifier_ = std::make_unique<Notifier>(fd_, [this] { AcceptSome(); });
  return true;
}

bool LocalServer::PeerIsOwner(int fd) const {
  uid_t peer = 0;
  return PeerUser(fd, peer) && peer == peerOwner_;
}

// At most half the open connections' bound is accepted a turn of the event
// loop: those accepted the turn before are read before a flood of newer
// ones could push them out. A process out of descriptors pauses the
// listener instead of being woken for the same failure at once again.
void LocalServer::AcceptSome() {
  const std::weak_ptr<const char> alive = notifier_->Alive();
  const int maxOpen = std::max(limits_.maxOpen, 1);
  for (int accepted = 0; accepted < std::max(maxOpen / 2, 1);) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (OutOfDescriptors(errno)) notifier_->PauseFor(std::max(limits_.pauseMs, 1));
      return;
    }
    ++accepted;
    if (!PeerIsOwner(fd)) {
      ::close(fd);
      continue;
    }
    if (static_cast<int>(ledger_->open.size()) >= maxOpen) {
      ledger_->open.front()->Expire();  // its owner may let it go now
      if (alive.expired()) {
        ::close(fd);
        return;
      }
    }
    std::unique_ptr<LocalConnection> connection(new LocalConnection(fd));
    connection->ledger_ = ledger_;
    ledger_->open.push_back(connection.get());
    if (limits_.lifetimeMs > 0) connection->endOfLife_ = SocketClock::now() + std::chrono::milliseconds(limits_.lifetimeMs);
    if (handler_) handler_(std::move(connection));
    if (alive.expired()) return;
  }
}

bool LocalServer::Remove(const std::string& name) {
  const std::string path = LocalSocketPath(name);
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

// ---- the claim's lock ------------------------------------------------------------

// Another user's lock file says nothing about this user's processes: it is
// removed rather than waited for.
bool LocalLock::IsOwnLockFile(int fd) const {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == owner_;
}

LocalLock::LocalLock(std::string path, uid_t owner) : path_(std::move(path)), owner_(owner) {}

// The file goes while still locked: a process waiting on it finds it gone
// once it has the lock, and makes a new one.
LocalLock::~LocalLock() {
  if (fd_ < 0) return;
  // A file put in its place meanwhile (this one taken for another user's)
  // is the new holder's.
  if (StillAt(fd_, path_)) ::unlink(path_.c_str());
  ::close(fd_);
}

bool LocalLock::TryLock(int timeoutMs) {
  if (fd_ >= 0) return true;
  const SocketClock::time_point deadline = SocketClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    const int fd = OpenLockFile();
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillAt(fd, path_)) {
        fd_ = fd;
        return true;
      }
      ::close(fd);  // removed by the holder before: try the new one at once
      continue;
    }
    const int error = errno;
    ::close(fd);
    if ((error != EWOULDBLOCK && error != EINTR) || SocketClock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A file made here is the owner's; one found there is used only when it is
// the owner's plain file, and otherwise removed and made anew (a few times
// at most: someone who keeps planting files only makes the lock fail).
int LocalLock::OpenLockFile() const {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
    fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0 && IsOwnLockFile(fd)) return fd;
    if (fd >= 0) ::close(fd);
    else if (errno == ENOENT) continue;  // gone meanwhile
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

}  // namespace platform
