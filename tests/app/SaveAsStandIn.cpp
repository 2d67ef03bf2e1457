// Stands in for the user inside the real program: loaded into it before it
// starts (LD_PRELOAD), it answers every message box (their texts appended
// to the file $PENNET_TEST_SAID, each followed by a line "--"), chooses
// 名前を付けて保存 from the window's commands, names $PENNET_TEST_SAVE_AS
// in the toolkit's own file dialog, and closes the window once that page
// is saved. Anything not come within the hang bound ends the program with
// code 3.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "app/base/AppCommands.h"
#include "support/HangBound.h"

namespace {

enum class Stage { kSaveAs, kName, kClose, kDone };

QString Environment(const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }

// Answers a message box that is up with its default button, keeping its text.
bool AnswerAMessage() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    QFile said(Environment("PENNET_TEST_SAID"));
    if (said.open(QIODevice::Append)) said.write(box->text().toUtf8() + "\n--\n");
    QAbstractButton* button = box->defaultButton();
    if (button == nullptr) button = box->buttons().value(0);
    if (button != nullptr) QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    return true;
  }
  return false;
}

template <class Widget>
Widget* Shown() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<Widget*>(widget); found != nullptr && found->isVisible()) return found;
  return nullptr;
}

// One step of the user's, when the program is ready for it.
Stage Step(Stage stage) {
  if (AnswerAMessage()) return stage;
  const QString page = Environment("PENNET_TEST_SAVE_AS");
  switch (stage) {
    case Stage::kSaveAs:
      if (QMainWindow* window = Shown<QMainWindow>(); window != nullptr && QApplication::activeModalWidget() == nullptr)
        for (QAction* action : window->findChildren<QAction*>())
          if (action->data().toInt() == app::ID_FILE_SAVE_AS) {
            // Queued: the dialog's own loop then runs these steps too.
            QMetaObject::invokeMethod(action, "trigger", Qt::QueuedConnection);
            return Stage::kName;
          }
      return stage;
    case Stage::kName:
      if (QFileDialog* dialog = Shown<QFileDialog>()) {
        // Typed, as the user types a whole path: the dialog takes no name
        // given while its field has the focus.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) return stage;
        name->setText(page);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return Stage::kClose;
      }
      return stage;
    case Stage::kClose:
      if (QFile::exists(page) && QApplication::activeModalWidget() == nullptr && Shown<QFileDialog>() == nullptr) {
        if (QMainWindow* window = Shown<QMainWindow>()) QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        return Stage::kDone;
      }
      return stage;
    case Stage::kDone: return stage;
  }
  return stage;
}

void StartStandingIn() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [stage = Stage::kSaveAs, limit = QDeadlineTimer(testsupport::kHangBoundMs)]() mutable {
    if (limit.hasExpired() && stage != Stage::kDone) QCoreApplication::exit(3);
    stage = Step(stage);
  });
  timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartStandingIn)
