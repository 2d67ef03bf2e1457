#pragma once
// One Pennet per user and X display at a time. The first instance listens
// on a local socket (platform/desktop/LocalSocket.h); a later start connects to it,
// hands over the files named on its command line and ends. The running
// instance opens them as if they had been dropped on its window outside
// any page.
//
// The socket lies in the user's private runtime folder
// (platform/files/RuntimeFolder.h), where no other user can reach it; its file's
// owner and the peer at each end are still asked of the system before a
// file list is sent or taken. A lock file beside it makes "look for a
// running instance, else become it" one step, so two programs started
// together cannot both become the first. Without a private folder the
// program runs on its own.
//
// File names travel as the file system gives them: bytes, which need not
// be UTF-8 (a name copied from elsewhere in Shift-JIS opens all the same).
#include <sys/types.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>

#include "platform/desktop/LocalSocket.h"
#include "platform/files/UserFolders.h"

namespace app {

// The hand-over block: a tag, then each path (its bytes) followed by a NUL,
// then one more NUL, as in a dropped-file list. An empty list is the tag and
// one NUL.
QByteArray EncodeFileList(const QByteArrayList& paths);
// 1 with the paths when the block is complete, 0 while it is not yet, -1
// when it is no hand-over block.
int DecodeFileList(const QByteArray& bytes, QByteArrayList& paths);

class CInstanceLock : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    kFirst,       // no other instance: this one now listens
    kHandedOver,  // another instance runs and was given the files
    kShared,      // another instance runs; this one goes on beside it
  };
  // Hand-over blocks larger than this are refused.
  static constexpr qsizetype kMaxBlockBytes = 1 << 20;
  // What the running instance allows later starts: a few connections at
  // once, each sending its block at once (a start writes it as it
  // connects); one that sends nothing is dropped.
  static constexpr int kMaxConnections = 8;
  static constexpr int kConnectionLifetimeMs = 2000;

  // Where the program's socket lies for this user and X display (named
  // "PennetMutex2", with the display of $DISPLAY appended when it is set):
  // in the user's private runtime folder; when there is none (a folder at
  // its name another user made, or one others may move away), in the
  // folder of the user's own under the cache home (`fallback`), with the
  // reason the runtime folder was not used for the user to hear; an empty
  // name when neither can hold it (the program then runs on its own).
  struct Place {
    QString serverName;
    platform::PlaceDoubt runtimeReason;  // why the runtime folder was not used (none when it was)
    std::string fallback;       // the folder used instead ("" when none)
  };
  static Place DefaultPlace();
  // The name alone.
  static QString DefaultServerName();

  explicit CInstanceLock(QString serverName = DefaultServerName(), QObject* parent = nullptr);
  ~CInstanceLock() override;

  // The user whose instance this is: only their socket is handed files,
  // only their starts are listened to (this process's user; a test stands
  // for another).
  void SetOwner(uid_t owner) { owner_ = owner; }
  void SetConnectionLimits(int maxOpen, int lifetimeMs);

  // An ordinary start: when an instance runs, hands it `files` (absolute
  // paths; an empty list too) and answers kHandedOver; otherwise starts
  // listening and answers kFirst. Without a server name (no private
  // folder) it answers kFirst without listening.
  Claim ClaimOrHandOver(const QByteArrayList& files);
  // A start that always runs (a launch hand-off): listens when no instance
  // runs (kFirst), else leaves the running one alone (kShared).
  Claim ClaimOrShare();

  bool IsListening() const;
  const QString& ServerName() const { return serverName_; }

 signals:
  // A later start handed these files over.
  void sigFilesHandedOver(const QByteArrayList& files);

 private:
  Claim TakeClaim(const QByteArrayList* files);
  bool SendTo(platform::LocalConnection& socket, const QByteArrayList& files);
  void Listen();
  void OnNewConnection(std::unique_ptr<platform::LocalConnection> connection);

  // A later start's connection with what it sent so far.
  struct Incoming {
    std::unique_ptr<platform::LocalConnection> connection;
    QByteArray received;
  };

  QString serverName_;
  uid_t owner_;
  int maxConnections_ = kMaxConnections;
  int connectionLifetimeMs_ = kConnectionLifetimeMs;
  std::unique_ptr<platform::LocalServer> server_;
  std::map<platform::LocalConnection*, Incoming> incoming_;
};

// The socket name's part for an X display name: "-" and the display
// without its screen number (":1.0" gives "-:1"); empty for no display.
QString DisplaySuffix(const QString& display);

// The arguments that name existing files or folders, in their order, as
// absolute paths (the running instance may have another working folder).
QByteArrayList ExistingPathArguments(const QByteArrayList& arguments);

}  // namespace app
