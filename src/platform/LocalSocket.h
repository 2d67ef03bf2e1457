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
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The socket file `name` stands for.
std::string LocalSocketPath(const std::string& name);

// One end of a connection; closed when it goes.
class LocalConnection {
 public:
  ~LocalConnection();
  LocalConnection(const LocalConnection&) = delete;
  LocalConnection& operator=(const LocalConnection&) = delete;

  // Connects to whoever listens on `name`, waiting at most `timeoutMs` while
  // their queue of new connections is full; null when nobody listens there.
  static std::unique_ptr<LocalConnection> Connect(const std::string& name, int timeoutMs);

  // Writes all of `bytes`, waiting at most `timeoutMs` for room; false when
  // not all of them went (the other end hung up or does not read). A peer
  // that hung up never ends the process (no SIGPIPE).
  bool Write(std::string_view bytes, int timeoutMs);
  // From now on `onBytes` gets what arrives and `onClosed` is called once
  // when the other end hangs up (no more bytes come). Either may delete
  // this connection.
  void Watch(std::function<void(std::string_view)> onBytes, std::function<void()> onClosed);
  // Hangs up; bytes written before are still delivered.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  friend class LocalServer;
  struct Watcher;
  explicit LocalConnection(int fd);
  void ReadAvailable();

  int fd_ = -1;
  std::unique_ptr<Watcher> watcher_;
};

// A listening socket; stops listening and removes its file when it goes.
class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Each new connection, handed over from the event loop.
  void OnConnection(std::function<void(std::unique_ptr<LocalConnection>)> handler);
  // Listens on `name`, a socket only this user may connect to (made under a
  // private name, then put in place over whatever file was there). False
  // when it cannot be made.
  bool Listen(const std::string& name);
  bool IsListening() const { return fd_ >= 0; }

  // Removes the socket file of `name` (left by a program that ended without
  // removing it); false when there was none to remove.
  static bool Remove(const std::string& name);

 private:
  void AcceptAll();

  int fd_ = -1;
  std::string path_;
  std::function<void(std::unique_ptr<LocalConnection>)> handler_;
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
  explicit LocalLock(std::string path);
  ~LocalLock();  // gives the lock up and removes its file
  LocalLock(const LocalLock&) = delete;
  LocalLock& operator=(const LocalLock&) = delete;

  // Takes the lock, waiting at most `timeoutMs` for another holder; false
  // when it was not taken (in time, or the file cannot be made).
  bool TryLock(int timeoutMs);
  bool IsLocked() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform
