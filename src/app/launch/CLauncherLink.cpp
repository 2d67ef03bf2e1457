#include "app/launch/CLauncherLink.h"

#include <string_view>
#include <utility>

namespace app {
namespace {

constexpr int kWaitMs = 2000;
// A launcher that sends endless text without line ends is cut off.
constexpr qsizetype kMaxLineBytes = 4096;

}  // namespace

CLauncherLink::CLauncherLink(QString channel, QObject* parent, uid_t owner)
    : QObject(parent), channel_(std::move(channel)), owner_(owner) {}

// Every message went whole when it was posted: nothing is left to send.
CLauncherLink::~CLauncherLink() = default;

// A launcher that hung up is connected to again with the next message.
bool CLauncherLink::Connect() {
  if (socket_ != nullptr && socket_->IsOpen()) return true;
  if (channel_.isEmpty()) return false;
  socket_ = platform::LocalConnection::ConnectToOwner(channel_.toStdString(), kWaitMs, owner_);
  if (socket_ == nullptr) return false;
  socket_->Watch([this](std::string_view bytes) { ReadLines(bytes); }, [this] { socket_->Close(); });
  return true;
}

bool CLauncherLink::Post(int message, qint64 parameter) {
  if (!Connect()) return false;
  const QByteArray line = QByteArray::number(message) + ' ' + QByteArray::number(parameter) + '\n';
  return socket_->Write(std::string_view(line.constData(), static_cast<std::size_t>(line.size())), kWaitMs);
}

void CLauncherLink::ReadLines(std::string_view bytes) {
  received_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
  qsizetype end;
  while ((end = received_.indexOf('\n')) >= 0) {
    const QByteArray line = received_.left(end).trimmed();
    received_.remove(0, end + 1);
    if (line.split(' ').value(0) == QByteArray::number(kClosePage)) emit sigCloseRequested();
  }
  if (received_.size() > kMaxLineBytes) received_.clear();
}

}  // namespace app
