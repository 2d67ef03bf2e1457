// The yardstick of the start-up benchmark: a minimal Qt main window with a
// dock holding a folder tree filled two levels deep (as the library's first
// page is), shown, measured by the same probe as the program.
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QTextEdit>
#include <QTreeWidget>

#include "app/application/StartupProbe.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QTextEdit);
  auto* dock = new QDockWidget(QStringLiteral("Library"), &window);
  auto* tree = new QTreeWidget(dock);
  tree->setHeaderHidden(true);
  for (int i = 0; i < 8; ++i) {
    auto* folder = new QTreeWidgetItem(tree, {QStringLiteral("Folder %1").arg(i)});
    for (int j = 0; j < 12; ++j) new QTreeWidgetItem(folder, {QStringLiteral("Folder %1.%2").arg(i).arg(j)});
  }
  dock->setWidget(tree);
  window.addDockWidget(Qt::LeftDockWidgetArea, dock);
  window.resize(1000, 700);
  window.show();
  app::ArmStartupProbe(window);
  return QApplication::exec();
}
