/*
 * Looks for Qt's Japanese translation in Qt's own translation folder first, then beside the
 * program, and installs the first that loads.
 */
#include "app/base/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace app {

QTranslator* InstallQtTranslations() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return nullptr;
  const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(application);
    if (translator->load(QStringLiteral("qtbase_ja"), folder) && QCoreApplication::installTranslator(translator))
      return translator;
    // A translator that fails to load or install is deleted before the next folder is tried.
    delete translator;
  }
  return nullptr;
}

}  // namespace app
