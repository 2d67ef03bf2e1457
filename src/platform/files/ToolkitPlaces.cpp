#include "platform/files/ToolkitPlaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <cstdlib>

#include "platform/files/RuntimeFolder.h"
#include "platform/files/Settings.h"
#include "platform/files/UserFolders.h"

namespace platform {
namespace {

// A path at which no folder can ever be made (below a device that is no
// folder): the toolkit's attempts there fail and make nothing.
constexpr const char* kNowhere = "/dev/null";

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void PutBack(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}

}  // namespace

ToolkitPlaces::ToolkitPlaces() : runtime_(Environment("XDG_RUNTIME_DIR")), temporary_(Environment("TMPDIR")) {
  // The toolkit makes its runtime folder when the one named is missing, and
  // otherwise one in its temporary folder (at the root when that folder is
  // missing): both are pointed where it makes nothing.
  // It takes no folder whose mode is not exactly 0700 (a private group's
  // 0770) and then turns to its temporary folder.
  const std::string runtime = PrivateRuntimeFolder(::geteuid());
  struct stat status {};
  if (!runtime.empty() && ::stat(runtime.c_str(), &status) == 0 && (status.st_mode & 07777) == 0700) {
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  } else {
    ::setenv("XDG_RUNTIME_DIR", kNowhere, 1);
    ::setenv("TMPDIR", kNowhere, 1);
  }
  // Its dialogs' state goes beside the user's settings, in the folder they
  // were checked in; where they are not kept, it stays in memory.
  const OwnPlace settings = UserPlace(BaseFolder::kConfig, kSettingsOrganisation);
  const QString kept = QString::fromStdString(
      !settings.folder.empty() && MakeOwnPlace(settings) == FolderDoubt::kNone ? settings.folder : kNowhere);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, kept);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, kept);
}

ToolkitPlaces::~ToolkitPlaces() {
  PutBack("XDG_RUNTIME_DIR", runtime_);
  PutBack("TMPDIR", temporary_);
}

}  // namespace platform
