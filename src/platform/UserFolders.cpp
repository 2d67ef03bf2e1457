#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdlib>

namespace platform {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr)
    return account->pw_dir;
  return {};
}

std::string DocumentsFolder() {
  // Qt reads the desktop's user-dirs file and falls back to "<home>/Documents".
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

}  // namespace platform
