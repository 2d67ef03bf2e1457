/*
 * Test helpers for the application shell that drive the Qt event loop from outside. They wait on
 * conditions, act on modal dialogs by polling, draw and compare pages, and build or count page
 * files. They also answer message boxes and file dialogs by swapping the platform hooks, and stand
 * up a local-socket server that collects lines. ShellFixture builds its app only after its
 * temporary folder, scripted hooks and settings exist, and tears the app down first, flushing
 * deferred deletes, both on destruction and before a restart.
 */
#include "ShellTestSupport.h"

#include "../page/EditTestSupport.h"

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <QThread>
#include <QTimer>

#include "app/window/CSMainFrame.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "support/LookPictures.h"

namespace shelltest {

void WhenModal(std::function<void(QWidget*)> act) {
  WhenModal(std::move(act), [](QWidget*) { return true; });
}

// Polls every 5 ms. The timer stops before `act` runs, so a nested event loop inside `act` cannot
// fire it a second time; deleteLater frees it once control returns to the loop.
void WhenModal(std::function<void(QWidget*)> act, std::function<bool(QWidget*)> wanted) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act, wanted] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && wanted(modal)) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

bool SaveScreenshot(QWidget& widget, const std::string& name) {
  QApplication::processEvents();
  const std::string folder = testsupport::LookFolder("test-images");
  // When LookFolder gives no folder, no picture was asked for: answers true without grabbing
  // anything.
  return folder.empty() || widget.grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

platform::Image DrawnPage(page::SDoc& doc) {
  page::SView renderer;
  // The rectangle spans the whole page from the origin, and a nonzero result from Draw fails the
  // test.
  EXPECT_EQ(renderer.Draw(nullptr, doc, {0, 0, doc.GetPageWidth(), doc.GetPageHeight()}, page::kDrawExport), 0);
  return renderer.image;
}

bool SamePixels(const platform::Image& a, const platform::Image& b) {
  // Pitches must match too, so memcmp covers padding bytes as well: a 10×4 image with pitch 48
  // compares 192 bytes.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Pitch() != b.Pitch()) return false;
  return std::memcmp(a.Bits(), b.Bits(), static_cast<std::size_t>(a.Pitch()) * a.Height()) == 0;
}

// Copies the preferences record now; the destructor writes that copy back.
SavedPrefs::SavedPrefs() : saved_(*page::PnGlobal::Get().prefs) {}
SavedPrefs::~SavedPrefs() { *page::PnGlobal::Get().prefs = saved_; }

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    // Each round runs events for at most 50 ms, then delivers deleteLater deletions explicitly.
    // The timeout is checked only between rounds, so it can be exceeded by about one round.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(5);
  }
  return true;
}

std::string SavedBytes(const page::SDoc& doc) {
  std::string bytes = pagetest::SavedPageBytes(doc);
  // Each text ends with a newline; the thumbnail's raw bytes follow only when it is present.
  bytes += doc.thumbText1 + "\n" + doc.thumbText2 + "\n";
  const platform::Image& thumb = doc.thumbImage;
  if (!thumb.IsNull()) bytes.append(reinterpret_cast<const char*>(thumb.Bits()), thumb.SizeBytes());
  return bytes;
}

std::string MakePageFile(const std::string& path, int rectangles) {
  page::SDoc doc;
  for (int i = 0; i < rectangles; ++i) {
    auto object = std::make_unique<page::SObj>();
    object->SetFig(std::make_unique<page::SFigRect>(), false);
    page::PropSCVal place;
    // Rectangle i sits at x = 100 + 50·i, so neighbours overlap by 30; for example, i = 2 spans x
    // 200 to 280.
    place.x = 100 + 50 * i, place.y = 120, place.width = 80, place.height = 40;
    object->ApplyPropSC(place, false);
    doc.AddObject(std::move(object), -1, -1);
  }
  if (page::SaveSDoc(doc, path) != 0) throw std::runtime_error("cannot write the page file " + path);
  return path;
}

int CountObjectsInFile(const std::string& path) {
  page::SDoc doc;
  return page::LoadSDoc(doc, path) < 0 ? -1 : doc.GetObjectCount();
}

ScriptedUi::ScriptedUi() {
  // Records every text and ignores the title. Once the queue is empty, OK-only boxes answer OK and
  // all others answer Cancel.
  oldMessage_ = platform::SetMessageHook([this](const std::string& text, const std::string&, unsigned flags) {
    messages.push_back(text);
    if (!answers.empty()) {
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    }
    return (flags & platform::kMbButtonMask) == platform::kMbOk ? int{platform::kIdOk} : int{platform::kIdCancel};
  });
  // Every dialog counts, including those cancelled after the path list ran out.
  oldDialog_ = platform::SetFileDialogHook([this](const platform::FileDialogRequest&, std::string& out) {
    ++dialogsShown;
    if (dialogPaths.empty()) return false;
    out = dialogPaths.front();
    dialogPaths.pop_front();
    return true;
  });
}

ScriptedUi::~ScriptedUi() {
  platform::SetMessageHook(oldMessage_);
  platform::SetFileDialogHook(oldDialog_);
}

ShellFixture::ShellFixture() : settings(std::make_unique<platform::Settings>(dir / "settings.ini")) { Start(); }

ShellFixture::~ShellFixture() {
  // The app and its deferred-deleted widgets go before ui restores the hooks and before settings
  // and dir are destroyed.
  pennet.reset();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ShellFixture::Start() {
  pennet = std::make_unique<app::CPennetApp>(*settings);
  // Every view the app creates records inserts instead of performing them.
  pennet->SetViewFactory([](app::CPennetDoc& doc) { return new RecordingView(doc); });
  pennet->CreateMainFrame();
}

void ShellFixture::Restart() {
  pennet.reset();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Start();
}

LauncherDouble::LauncherDouble(const QString& socketPath) {
  // Clears a socket file left at the path, so listen can bind it.
  QLocalServer::removeServer(socketPath);
  if (!server_.listen(socketPath)) throw std::runtime_error("the launcher double cannot listen");
  QObject::connect(&server_, &QLocalServer::newConnection, [this] {
    // Keeps every accepted socket for Send. Only complete lines are read and trimmed; a partial
    // line stays buffered until its newline arrives.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      sockets_.push_back(socket);
      QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] {
        while (socket->canReadLine()) lines << QString::fromUtf8(socket->readLine()).trimmed();
      });
    }
  });
}

void LauncherDouble::Send(const QByteArray& line) {
  for (QLocalSocket* socket : sockets_) {
    socket->write(line + '\n');
    socket->flush();
  }
}

bool LauncherDouble::WaitForLine(const QString& line, int timeoutMs) {
  return WaitUntil([&] { return lines.contains(line); }, timeoutMs);
}

}  // namespace shelltest
