#pragma once
// Local stream sockets (Unix-domain sockets named by a file), the line
// between instances of the program and between a page and the launcher that
// opened it. What arrives is announced from the event loop of the thread
// that watches the connection or listens.
//
// A name that is not an absolute path stands for a socket in the temporary
// folder, as Qt's local sockets place theirs: a peer built on those finds
// ours and we find theirs. Paths longer than a socket address holds are
// refused.
//
// Where another user could reach the socket, who is at the other end is
// asked of the system (the peer's credentials), and a listener bounds what
// connections may cost it: how many are open at once, how long each may
// stay, and what happens when the process has no descriptor left.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct ServerLedger;

// The socket file `name` stands for.
std::string LocalSocketPath(const std::string& name);
// Whether a listener can be made at `path`: it, and the socket made first
// in a private folder beside it, fit in a socket address.
bool FitsLocalSocket(const std::string& path);

// The user this process runs as (its effective user id).
uid_t CurrentUserId();

// One end of a connection; closed when it goes.
class LocalConnection {
 public:
  ~LocalConnection();
  LocalConnection(const LocalConnection&) = delete;
  LocalConnection& operator=(const LocalConnection&) = delete;

  // Connects to whoever listens on `name`, waiting at most `timeoutMs` while
  // their queue of new connections is full; null when nobody listens there.
  static std::unique_ptr<LocalConnection> Connect(const std::string& name, int timeoutMs);
  // The same, only to a socket whose file `owner` owns and whose listener
  // runs as `owner` (asked of the system once connected): null for anyone
  // else's, so that nothing is ever handed to them.
  static std::unique_ptr<LocalConnection> ConnectToOwner(const std::string& name, int timeoutMs, uid_t owner);

  // Writes all of `bytes`, waiting at most `timeoutMs` for room; false when
  // not all of them went (the other end hung up or does not read). A peer
  // that hung up never ends the process (no SIGPIPE).
  bool Write(std::string_view bytes, int timeoutMs);
  // From now on `onBytes` gets what arrives and `onClosed` is called once
  // when the other end hangs up (no more bytes come), or when the listener
  // that accepted this connection ends it (it outlived the listener's
  // bound, or made room for a newer one; it is closed then). Either may
  // delete this connection.
  void Watch(std::function<void(std::string_view)> onBytes, std::function<void()> onClosed);
  // Hangs up; bytes written before are still delivered.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  friend class LocalServer;
  struct Watcher;
  explicit LocalConnection(int fd);
  void ReadAvailable();
  // Closes the connection and tells its owner (onClosed), for its listener.
  void Expire();

  int fd_ = -1;
  std::unique_ptr<Watcher> watcher_;
  // For a connection a listener accepted: the listener's open connections,
  // which this one leaves when it closes, and when it must be gone.
  std::shared_ptr<ServerLedger> ledger_;
  std::chrono::steady_clock::time_point endOfLife_{};
};

// What a listener allows the connections it accepts.
struct LocalServerLimits {
  // Open at once: a connection beyond them closes the oldest still open.
  int maxOpen = 32;
  // How long an accepted connection may stay (counted from its accept,
  // enforced once it is watched); 0: as long as it likes.
  int lifetimeMs = 0;
  // When the process has no descriptor left to accept with, the listener
  // stops looking for this long instead of being woken at once again.
  int pauseMs = 250;
};

// A listening socket; stops listening and removes its file when it goes.
class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Each new connection, handed over from the event loop. Only connections
  // of the peer owner's processes (this user's, unless set) are handed
  // over; others are closed at once.
  void OnConnection(std::function<void(std::unique_ptr<LocalConnection>)> handler);
  void SetLimits(const LocalServerLimits& limits) { limits_ = limits; }
  void SetPeerOwner(uid_t owner) { peerOwner_ = owner; }
  // Listens on `name`, a socket only this user may connect to (made under a
  // private name, then put in place over whatever file was there). False
  // when it cannot be made.
  bool Listen(const std::string& name);
  bool IsListening() const { return fd_ >= 0; }

  // Removes the socket file of `name` (left by a program that ended without
  // removing it); false when there was none to remove.
  static bool Remove(const std::string& name);

 private:
  void AcceptSome();
  // Whether the peer of an accepted socket runs as the peer owner.
  bool PeerIsOwner(int fd) const;

  int fd_ = -1;
  std::string path_;
  std::function<void(std::unique_ptr<LocalConnection>)> handler_;
  LocalServerLimits limits_;
  uid_t peerOwner_;
  std::shared_ptr<ServerLedger> ledger_;
  struct Notifier;
  std::unique_ptr<Notifier> notifier_;
};

// The lock that makes "look for a listener, else become it" one step
// among the user's processes: an flock on a file beside the socket, taken
// by one holder at a time and given up when it goes or its process ends,
// so no lock is ever left behind to wait out. Nothing is written, so
// taking it does not wait for the disk.
class LocalLock {
 public:
  // A lock file there that is no plain file of `owner`'s (another user's)
  // is replaced, never waited for.
  explicit LocalLock(std::string path, uid_t owner = CurrentUserId());
  ~LocalLock();  // gives the lock up and removes its file
  LocalLock(const LocalLock&) = delete;
  LocalLock& operator=(const LocalLock&) = delete;

  // Takes the lock, waiting at most `timeoutMs` for another holder; false
  // when it was not taken (in time, or the file cannot be made).
  bool TryLock(int timeoutMs);
  bool IsLocked() const { return fd_ >= 0; }

 private:
  bool IsOwnLockFile(int fd) const;
  int OpenLockFile() const;

  std::string path_;
  uid_t owner_;
  int fd_ = -1;
};

}  // namespace platform
