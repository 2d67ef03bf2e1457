#include "app/launch/CInstanceLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "app/base/FilePaths.h"
#include "platform/files/Paths.h"
#include "platform/files/RuntimeFolder.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserFolders.h"

namespace app {
namespace {

constexpr char kTag[] = "PennetFiles";  // sent with its NUL
constexpr int kConnectWaitMs = 1000;
constexpr int kWriteWaitMs = 3000;
constexpr int kLockWaitMs = 5000;

QByteArray Tag() { return QByteArray(kTag, sizeof kTag); }

}  // namespace

QByteArray EncodeFileList(const QByteArrayList& paths) {
  QByteArray block = Tag();
  for (const QByteArray& path : paths) {
    // An empty name would end the list, and no name holds a NUL.
    if (path.isEmpty() || path.contains('\0')) continue;
    block += path;
    block += '\0';
  }
  block += '\0';
  return block;
}

int DecodeFileList(const QByteArray& bytes, QByteArrayList& paths) {
  paths.clear();
  const QByteArray tag = Tag();
  if (!tag.startsWith(bytes.left(tag.size()))) return -1;
  if (bytes.size() < tag.size()) return 0;
  qsizetype at = tag.size();
  while (at < bytes.size()) {
    const qsizetype end = bytes.indexOf('\0', at);
    if (end < 0) return 0;
    if (end == at) return end + 1 == bytes.size() ? 1 : -1;  // nothing may follow the list
    paths << bytes.mid(at, end - at);
    at = end + 1;
  }
  return 0;
}

// Names are taken as bytes: decoding them (as Qt's file names are) would
// lose a name that is not UTF-8.
QByteArrayList ExistingPathArguments(const QByteArrayList& arguments) {
  QByteArrayList paths;
  for (const QByteArray& argument : arguments) {
    struct stat status {};
    if (argument.isEmpty() || argument.contains('\0') || ::stat(argument.constData(), &status) != 0) continue;
    paths << QByteArray::fromStdString(AbsolutePath(argument.toStdString()));
  }
  return paths;
}

QString DisplaySuffix(const QString& display) {
  // ":0" and ":0.0" name one display (the screen number aside); a host
  // name stays, and anything that cannot stand in a file name becomes "_".
  QString name = display.trimmed();
  const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
  const qsizetype dot = name.indexOf(QLatin1Char('.'), colon + 1);
  if (colon >= 0 && dot > colon) name.truncate(dot);
  if (name.isEmpty()) return {};
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != QLatin1Char(':') && c != QLatin1Char('-') && c != QLatin1Char('.'))
      c = QLatin1Char('_');
  return QStringLiteral("-") + name;
}

CInstanceLock::Place CInstanceLock::DefaultPlace() {
  // One instance per user and X display: a second display starts its own.
  const QString name = QStringLiteral("PennetMutex2") + DisplaySuffix(qEnvironmentVariable("DISPLAY"));
  platform::PlaceDoubt reason;
  std::string runtime = platform::PrivateRuntimeFolder(platform::CurrentUserId(), &reason);
  // Private is not enough: in a temporary folder of another user's (TMPDIR
  // set to one), or one others may write without the sticky bit, they
  // could move it away and put a folder of theirs in its place.
  if (std::string above; !runtime.empty()) {
    if (const platform::FolderDoubt doubt = platform::DoubtAboutOwnFolder(runtime, &above);
        doubt != platform::FolderDoubt::kNone) {
      reason = {doubt, above};
      runtime.clear();
    }
  }
  Place place;
  if (!runtime.empty()) {
    place.serverName = QString::fromStdString(runtime) + QLatin1Char('/') + name;
    return place;
  }
  // Without one (a runtime folder someone else made at its name, say), the
  // folder of the user's own under the cache home, where no one else can
  // reach nor move it: the hand-over still works, and the user hears why.
  place.runtimeReason = reason;
  const std::string own = platform::OwnCachePlace(true);
  platform::PlaceDoubt why;
  const std::string socket = platform::JoinPath(own, name.toStdString());
  if (!own.empty() && platform::IsPrivateFolder(own, platform::CurrentUserId(), false, why) &&
      platform::DoubtAboutOwnFolder(own) == platform::FolderDoubt::kNone &&
      platform::FitsLocalSocket(socket)) {
    place.serverName = QString::fromStdString(socket);
    place.fallback = own;
  }
  return place;
}

QString CInstanceLock::DefaultServerName() { return DefaultPlace().serverName; }

CInstanceLock::CInstanceLock(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)), owner_(platform::CurrentUserId()) {}

void CInstanceLock::SetConnectionLimits(int maxOpen, int lifetimeMs) {
  maxConnections_ = maxOpen;
  connectionLifetimeMs_ = lifetimeMs;
}

CInstanceLock::~CInstanceLock() = default;

bool CInstanceLock::IsListening() const { return server_ != nullptr && server_->IsListening(); }

CInstanceLock::Claim CInstanceLock::ClaimOrHandOver(const QByteArrayList& files) { return TakeClaim(&files); }

CInstanceLock::Claim CInstanceLock::ClaimOrShare() { return TakeClaim(nullptr); }

CInstanceLock::Claim CInstanceLock::TakeClaim(const QByteArrayList* files) {
  if (serverName_.isEmpty()) return Claim::kFirst;
  const std::string name = serverName_.toStdString();
  // Without the lock (an unwritable folder) the check still runs, only not
  // atomically.
  platform::LocalLock lock(name + ".lock", owner_);
  lock.TryLock(kLockWaitMs);

  // Only this user's socket, with this user's instance listening, is
  // handed anything.
  if (std::unique_ptr<platform::LocalConnection> probe =
          platform::LocalConnection::ConnectToOwner(name, kConnectWaitMs, owner_)) {
    if (files == nullptr) return Claim::kShared;
    SendTo(*probe, *files);
    return Claim::kHandedOver;
  }
  // Nobody answers: whatever socket file is left belongs to an instance that
  // ended without cleaning up, or is not this user's.
  platform::LocalServer::Remove(name);
  Listen();
  return Claim::kFirst;
}

// The block is in the socket's buffer once written: the running instance
// reads it after this start has hung up.
bool CInstanceLock::SendTo(platform::LocalConnection& socket, const QByteArrayList& files) {
  const QByteArray block = EncodeFileList(files);
  const bool sent = socket.Write(std::string_view(block.constData(), static_cast<std::size_t>(block.size())), kWriteWaitMs);
  socket.Close();
  return sent;
}

void CInstanceLock::Listen() {
  server_ = std::make_unique<platform::LocalServer>();
  server_->SetPeerOwner(owner_);
  platform::LocalServerLimits limits;
  limits.maxOpen = maxConnections_;
  limits.lifetimeMs = connectionLifetimeMs_;
  server_->SetLimits(limits);
  server_->OnConnection([this](std::unique_ptr<platform::LocalConnection> connection) {
    OnNewConnection(std::move(connection));
  });
  server_->Listen(serverName_.toStdString());
}

// A complete block is taken and the start hung up on before the files are
// handed on (opening them may take a while); anything else hangs up.
void CInstanceLock::OnNewConnection(std::unique_ptr<platform::LocalConnection> connection) {
  platform::LocalConnection* socket = connection.get();
  incoming_[socket].connection = std::move(connection);
  socket->Watch(
      [this, socket](std::string_view bytes) {
        QByteArray& received = incoming_[socket].received;
        received.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QByteArrayList paths;
        const int state = received.size() > kMaxBlockBytes ? -1 : DecodeFileList(received, paths);
        if (state == 0) return;
        // Hanging up deletes this very callback: nothing of it is used after.
        CInstanceLock* self = this;
        self->incoming_.erase(socket);
        if (state == 1) emit self->sigFilesHandedOver(paths);
      },
      [this, socket] { incoming_.erase(socket); });
}

}  // namespace app
