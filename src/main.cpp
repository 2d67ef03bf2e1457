#include <QApplication>
#include <QByteArrayList>
#include <optional>

#include "app/application/CPennetApp.h"
#include "app/application/StartupProbe.h"
#include "app/base/QtHooks.h"
#include "app/dialogs/CAngWarnDialog.h"
#include "app/dialogs/CHumanLayoutDialog.h"
#include "app/window/CSMainFrame.h"
#include "page/base/StringTable.h"
#include "page/model/FigureService.h"
#include "platform/files/File.h"
#include "platform/files/Settings.h"
#include "platform/files/ToolkitPlaces.h"

namespace {

QtMessageHandler gQtDefaultHandler = nullptr;

// The screenless platform warns each time a window's size limits change,
// which it cannot pass on to a window system; the program says nothing
// about that.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  gQtDefaultHandler(type, context, text);
}

// The arguments Qt left (its own options taken out) as the system gave
// them: file names are bytes, and Qt's decoded arguments would lose one
// that is no UTF-8.
QByteArrayList ProgramArguments(int argc, char** argv) {
  QByteArrayList arguments;
  for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  platform::HoldStandardDescriptors();
  platform::IgnoreFileSizeSignal();
  // The toolkit makes its runtime folder while the application object is
  // made, before any other code of the program runs: it is pointed at the
  // program's checked places first.
  std::optional<platform::ToolkitPlaces> toolkitPlaces(std::in_place);
  QApplication application(argc, argv);
  toolkitPlaces.reset();
  QApplication::setOrganizationName(QStringLiteral("Tamarik"));
  QApplication::setApplicationName(QStringLiteral("Pennet"));
  if (app::IsScreenless()) gQtDefaultHandler = qInstallMessageHandler(FilterQtMessages);
  page::InstallProgramStringTable();
  app::InstallQtHooks();
  app::InstallAngleHintHook();
  app::InstallHumanLayoutHook();

  int exitCode = 0;
  {
    platform::Settings settings;
    app::CPennetApp pennet(settings);
    app::CPennetApp::StartupHooks& hooks = pennet.Hooks();
    hooks.initEngine = page::StartFigureService;
    hooks.exitEngine = page::StopFigureService;
    hooks.setRendererMode = page::SetFigureRendererMode;
    hooks.startNewsCheck = [&pennet] { pennet.CheckNews(false); };
    hooks.readyFigures = page::ReadyForFirstFigurePage;
    if (pennet.InitInstance(ProgramArguments(argc, argv), exitCode)) {
      if (pennet.GetMainFrame() != nullptr) app::ArmStartupProbe(*pennet.GetMainFrame());
      exitCode = QApplication::exec();
      pennet.ExitInstance();
    }
  }
  return exitCode;
}
