#include "app/CInstanceLock.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace app {
namespace {

constexpr char kTag[] = "PennetFiles";  // sent with its NUL
constexpr int kConnectWaitMs = 1000;
constexpr int kWriteWaitMs = 3000;
constexpr int kLockWaitMs = 5000;

QByteArray Tag() { return QByteArray(kTag, sizeof kTag); }

}  // namespace

QByteArray EncodeFileList(const QStringList& paths) {
  QByteArray block = Tag();
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;  // an empty name would end the list
    block += path.toUtf8();
    block += '\0';
  }
  block += '\0';
  return block;
}

int DecodeFileList(const QByteArray& bytes, QStringList& paths) {
  paths.clear();
  const QByteArray tag = Tag();
  if (!tag.startsWith(bytes.left(tag.size()))) return -1;
  if (bytes.size() < tag.size()) return 0;
  qsizetype at = tag.size();
  while (at < bytes.size()) {
    const qsizetype end = bytes.indexOf('\0', at);
    if (end < 0) return 0;
    if (end == at) return end + 1 == bytes.size() ? 1 : -1;  // nothing may follow the list
    paths << QString::fromUtf8(bytes.constData() + at, end - at);
    at = end + 1;
  }
  return 0;
}

QStringList ExistingPathArguments(const QStringList& arguments) {
  QStringList paths;
  for (const QString& argument : arguments) {
    const QFileInfo info(argument);
    if (!argument.isEmpty() && info.exists()) paths << info.absoluteFilePath();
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

QString CInstanceLock::DefaultServerName() {
  // One instance per user and X display: a second display starts its own.
  const QString display = DisplaySuffix(qEnvironmentVariable("DISPLAY"));
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return runtime + QStringLiteral("/PennetMutex2") + display;
  return QDir::tempPath() + QStringLiteral("/PennetMutex2-") + QString::number(::getuid()) + display;
}

CInstanceLock::CInstanceLock(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

CInstanceLock::~CInstanceLock() = default;

bool CInstanceLock::IsListening() const { return server_ != nullptr && server_->IsListening(); }

CInstanceLock::Claim CInstanceLock::ClaimOrHandOver(const QStringList& files) { return TakeClaim(&files); }

CInstanceLock::Claim CInstanceLock::ClaimOrShare() { return TakeClaim(nullptr); }

CInstanceLock::Claim CInstanceLock::TakeClaim(const QStringList* files) {
  // Without the lock (an unwritable folder) the check still runs, only not
  // atomically.
  platform::LocalLock lock(serverName_.toStdString() + ".lock");
  lock.TryLock(kLockWaitMs);

  const std::string name = serverName_.toStdString();
  if (std::unique_ptr<platform::LocalConnection> probe = platform::LocalConnection::Connect(name, kConnectWaitMs)) {
    if (files == nullptr) return Claim::kShared;
    SendTo(*probe, *files);
    return Claim::kHandedOver;
  }
  // Nobody answers: whatever socket file is left belongs to an instance that
  // ended without cleaning up.
  platform::LocalServer::Remove(name);
  Listen();
  return Claim::kFirst;
}

// The block is in the socket's buffer once written: the running instance
// reads it after this start has hung up.
bool CInstanceLock::SendTo(platform::LocalConnection& socket, const QStringList& files) {
  const QByteArray block = EncodeFileList(files);
  const bool sent = socket.Write(std::string_view(block.constData(), static_cast<std::size_t>(block.size())), kWriteWaitMs);
  socket.Close();
  return sent;
}

void CInstanceLock::Listen() {
  server_ = std::make_unique<platform::LocalServer>();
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
        QStringList paths;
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
