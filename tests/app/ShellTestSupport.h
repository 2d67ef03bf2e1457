#pragma once
// Helpers of the application shell's tests: a CPennetApp on settings of
// its own, scripted answers for message boxes and file dialogs, page files
// made through the page model, a stand-in launcher listening on a local
// socket, and waiting for the event loop.
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application/CPennetApp.h"
#include "app/view/CPennetView.h"
#include "page/base/AppPrefs.h"
#include "platform/desktop/FileDialog.h"
#include "platform/drawing/Image.h"
#include "platform/files/Settings.h"
#include "platform/process/Hooks.h"
#include "support/HangBound.h"
#include "support/TempDir.h"

namespace page {
class SDoc;
}

namespace shelltest {

// Runs the event loop until `done` answers true or `timeoutMs` passed;
// answers `done` then. The default is the far bound that tells a hang from
// a slow machine; a shorter one lets the events run for that long.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = testsupport::kHangBoundMs);

// Once the next modal dialog runs, hands it to `act` (which should end it).
void WhenModal(std::function<void(QWidget*)> act);
// The same for the next modal dialog that `wanted` accepts; others (a
// progress dialog a slow machine shows first) are left to run and end.
void WhenModal(std::function<void(QWidget*)> act, std::function<bool(QWidget*)> wanted);
template <class Dialog>
void WhenModalOf(std::function<void(QWidget*)> act) {
  WhenModal(std::move(act), [](QWidget* modal) { return qobject_cast<Dialog*>(modal) != nullptr; });
}

// The whole page drawn as the export draws it.
platform::Image DrawnPage(page::SDoc& doc);
// Same size and the same bytes in every pixel.
bool SamePixels(const platform::Image& a, const platform::Image& b);
// A picture of the widget as it shows once pending events ran, left for
// people to look at in test-images/ where pictures were asked for
// (support/LookPictures.h); false only when it could not be written.
bool SaveScreenshot(QWidget& widget, const std::string& name);

// Puts the preferences record back as it was.
class SavedPrefs {
 public:
  SavedPrefs();
  ~SavedPrefs();

 private:
  page::AppPrefs saved_;
};

// What saving the page writes into its package: the page stream and every
// member by name, then the page's texts and thumbnail; the user's view of
// the page (selection, point or pose editing) left out, as the modified
// mark leaves it out.
std::string SavedBytes(const page::SDoc& doc);

// Writes a page file holding `rectangles` rectangles; answers its path.
std::string MakePageFile(const std::string& path, int rectangles);
// The number of objects of the page in a page file (-1 when it cannot be
// read).
int CountObjectsInFile(const std::string& path);

// A view that records the files dropped on it instead of inserting them.
class RecordingView : public app::CPennetView {
 public:
  using CPennetView::CPennetView;
  int InsertFile(const std::string& path) override {
    inserted.push_back(path);
    if (whileInserting) whileInserting();
    return 0;
  }
  std::vector<std::string> inserted;
  std::function<void()> whileInserting;  // run by each insert (optional)
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    CPennetView::paintEvent(event);
  }
};

// Message boxes answered from a script (the default button once it runs
// out) and recorded; file dialogs answered from a list of paths (cancelled
// once it runs out). The previous hooks come back at the end.
class ScriptedUi {
 public:
  ScriptedUi();
  ~ScriptedUi();
  std::deque<int> answers;          // platform::kIdYes, kIdNo, ...
  std::deque<std::string> dialogPaths;
  std::vector<std::string> messages;
  int dialogsShown = 0;

 private:
  platform::MessageHook oldMessage_;
  platform::FileDialogHook oldDialog_;
};

// A shell on a settings file of its own, with its main frame and views
// that record dropped files.
class ShellFixture {
 public:
  ShellFixture();
  ~ShellFixture();
  testsupport::TempDir dir;
  ScriptedUi ui;
  std::unique_ptr<platform::Settings> settings;
  std::unique_ptr<app::CPennetApp> pennet;
  app::CSMainFrame& Frame() { return *pennet->GetMainFrame(); }
  // Ends this shell and starts a new one on the same settings.
  void Restart();

 private:
  void Start();
};

// A launcher double: listens on a socket and collects the lines the page
// sends.
class LauncherDouble {
 public:
  explicit LauncherDouble(const QString& socketPath);
  QStringList lines;
  // Sends a line to every page that connected.
  void Send(const QByteArray& line);
  bool WaitForLine(const QString& line, int timeoutMs = testsupport::kHangBoundMs);

 private:
  QLocalServer server_;
  std::vector<QLocalSocket*> sockets_;
};

}  // namespace shelltest
