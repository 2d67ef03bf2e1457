#include "app/base/QtHooks.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "app/base/AppResources.h"
#include "platform/desktop/FileDialog.h"
#include "platform/process/Hooks.h"
#include "platform/process/InputState.h"

namespace app {
namespace {

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case platform::kMbIconError: return QMessageBox::Critical;
    case platform::kMbIconQuestion: return QMessageBox::Question;
    case platform::kMbIconWarning: return QMessageBox::Warning;
    case platform::kMbIconInfo: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int ShowQtMessage(const std::string& text, const std::string& caption, unsigned flags) {
  QMessageBox box(IconOf(flags), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  switch (flags & platform::kMbButtonMask) {
    case platform::kMbOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case platform::kMbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case platform::kMbYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return platform::kIdYes;
    case QMessageBox::No: return platform::kIdNo;
    case QMessageBox::Cancel: return platform::kIdCancel;
    default: return platform::kIdOk;
  }
}

// True when the override cursor on top is `cursor`: the same shape and,
// for a picture, the same pixmap. The hook clears every override before it
// sets one, so its own is the bottom one.
bool IsShownOverride(const QCursor& cursor) {
  const QCursor* shown = QApplication::overrideCursor();
  if (shown == nullptr || shown->shape() != cursor.shape()) return false;
  return cursor.shape() != Qt::BitmapCursor || shown->pixmap().cacheKey() == cursor.pixmap().cacheKey();
}

// Trackers set their cursor on every mouse move: the cursor shown already
// is left as it is, as changing a window's cursor costs a round trip to
// the window system.
void SetQtCursor(int code) {
  std::optional<QCursor> wanted;
  if (code == platform::kCursorWait)
    wanted = QCursor(Qt::WaitCursor);
  else if (code == platform::kCursorSizeAll)
    wanted = QCursor(Qt::SizeAllCursor);
  else if (code >= 0)
    wanted = LoadAppCursor(code);
  if (wanted && IsShownOverride(*wanted)) return;
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (wanted) QApplication::setOverrideCursor(*wanted);
}

// Qt's filter form: "Text (*.a *.b)" entries. A description that shows its
// patterns already ("PNG (*.png)", "画像 (*.png;*.jpg)") shows them once,
// in Qt's form.
QStringList QtFilters(const std::vector<platform::FileFilter>& filters) {
  QStringList list;
  for (const platform::FileFilter& f : filters) {
    QString text = QString::fromStdString(f.description).trimmed();
    if (text.endsWith(QLatin1Char(')')) && text.lastIndexOf(QLatin1Char('(')) > 0)
      text = text.left(text.lastIndexOf(QLatin1Char('('))).trimmed();
    QString patterns = QString::fromStdString(f.patterns);
    patterns.replace(';', ' ');
    list << text + " (" + patterns + ")";
  }
  return list;
}

}  // namespace

bool RunQtFileDialog(const platform::FileDialogRequest& request, std::string& outPath) {
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.promptOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = QtFilters(request.filters);
  dialog.setNameFilters(filters);
  // A name typed without an extension gets the one of the type shown, and
  // follows the type the user picks: the type shown is the type written.
  const auto useSuffixOf = [&](qsizetype shown) {
    std::string extension;
    if (shown >= 0 && static_cast<std::size_t>(shown) < request.filters.size())
      extension = platform::FilterExtension(request.filters[static_cast<std::size_t>(shown)]);
    dialog.setDefaultSuffix(QString::fromStdString(extension.empty() ? request.defaultExtension : extension));
  };
  const qsizetype first = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0;
  if (!filters.isEmpty()) dialog.selectNameFilter(filters[first]);
  useSuffixOf(filters.isEmpty() ? -1 : first);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&](const QString& filter) { useSuffixOf(filters.indexOf(filter)); });
  if (!request.defaultName.empty()) dialog.selectFile(QString::fromStdString(request.defaultName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  outPath = dialog.selectedFiles().first().toStdString();
  return true;
}

namespace {

// Keys and buttons as Qt sees them now. Qt already reports the buttons as
// the user has mapped them, so they are never reported swapped.
bool QtKeyDown(int virtualKey) {
  switch (virtualKey) {
    case platform::VK_LBUTTON: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case platform::VK_RBUTTON: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case platform::VK_MBUTTON: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    case platform::VK_SHIFT: return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case platform::VK_CONTROL: return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case platform::VK_MENU: return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    default: return false;
  }
}

// The fatal box that is up and the texts of later fatal errors that came
// before it; the application's thread alone touches them.
QPointer<QMessageBox>& FatalBoxUp() {
  static QPointer<QMessageBox> box;
  return box;
}
QStringList& TextsForTheFatalBox() {
  static QStringList texts;
  return texts;
}

void ShowFatalBox(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Pennet"), QString::fromStdString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  for (const QString& later : std::exchange(TextsForTheFatalBox(), {})) box.setText(box.text() + "\n\n" + later);
  FatalBoxUp() = &box;
  box.exec();
  FatalBoxUp() = nullptr;
}

void AddToFatalBox(const std::string& text) {
  const QString added = QString::fromStdString(text);
  if (QMessageBox* box = FatalBoxUp())
    box->setText(box->text() + "\n\n" + added);
  else
    TextsForTheFatalBox() << added;
}

// Shows the box on this thread (the application's), saying it answers as
// long as its event loop turns: a fatal error on another thread meanwhile
// waits for it to be closed.
void ShowAnswering(const std::function<void(const std::string&)>& show, const std::string& text) {
  platform::FatalBoxAnswering(true);
  QTimer beat;
  beat.setInterval(platform::kFatalBoxBeat);
  QObject::connect(&beat, &QTimer::timeout, [] { platform::FatalBoxAnswering(true); });
  beat.start();
  show(text);
}

}  // namespace

platform::FatalAddendumHook FatalAddendumOnWindowThread(std::function<void(const std::string&)> add) {
  return [add = std::move(add)](const std::string& text) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr) QMetaObject::invokeMethod(application, [add, text] { add(text); }, Qt::QueuedConnection);
  };
}

platform::FatalHook FatalBoxOnWindowThread(std::function<void(const std::string&)> show,
                                           std::chrono::milliseconds wait) {
  return [show = std::move(show), wait](const std::string& text) {
    // Whatever becomes of the box, the text stays where it can be read.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    if (QThread::currentThread() == application->thread()) {
      ShowAnswering(show, text);
      return;
    }
    struct Handover {
      std::mutex mutex;
      std::condition_variable changed;
      enum { kPosted, kShowing, kClosed, kGivenUp } state = kPosted;
    };
    const auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        application,
        [handover, show, text] {
          {
            const std::lock_guard lock(handover->mutex);
            if (handover->state != Handover::kPosted) return;
            handover->state = Handover::kShowing;
          }
          handover->changed.notify_all();
          ShowAnswering(show, text);
          {
            const std::lock_guard lock(handover->mutex);
            handover->state = Handover::kClosed;
          }
          handover->changed.notify_all();
        },
        Qt::QueuedConnection);
    // While the box is being taken up, this thread answers for it.
    const auto givenUp = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(handover->mutex);
    while (handover->state == Handover::kPosted) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= givenUp) {
        // The window's thread may be waiting for this very thread (a
        // drawing on the pool): the text on the error output is all there is.
        handover->state = Handover::kGivenUp;
        return;
      }
      platform::FatalBoxAnswering(false);
      handover->changed.wait_for(lock, std::min<std::chrono::steady_clock::duration>(platform::kFatalBoxBeat, givenUp - now));
    }
    handover->changed.wait(lock, [&] { return handover->state == Handover::kClosed; });
  };
}

bool IsScreenless() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

void InstallQtHooks() {
  platform::SetBeepHook([] { QApplication::beep(); });
  platform::SetCursorHook(SetQtCursor);
  platform::SetKeyStateHook(QtKeyDown);
  // Without a screen nobody could answer a modal box or dialog: messages
  // keep going to the error output with their default answers.
  if (IsScreenless()) return;
  platform::SetMessageHook(ShowQtMessage);
  platform::SetFileDialogHook(RunQtFileDialog);
  platform::SetFatalHook(FatalBoxOnWindowThread(ShowFatalBox, kFatalBoxWait));
  platform::SetFatalAddendumHook(FatalAddendumOnWindowThread(AddToFatalBox));
}

}  // namespace app
