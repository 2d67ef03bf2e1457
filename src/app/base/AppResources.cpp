#include "app/base/AppResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QTextStream>
#include <map>

#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"
#include "platform/process/ResStrings.h"

namespace app {
namespace {

constexpr int kSkinFolderNameString = 274;

std::string& ChosenFolder() {
  static std::string folder;
  return folder;
}

// The cursor's hot spot from "hotspots.txt" (lines "id x y"); the centre
// when the cursor is not listed.
QPoint HotSpotOf(int id, const QImage& image) {
  QFile file(QString::fromStdString(platform::JoinPath(ResourceFolder(), "cursors/hotspots.txt")));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&file);
    while (!in.atEnd()) {
      int listed = -1, x = 0, y = 0;
      in >> listed >> x >> y;
      if (in.status() != QTextStream::Ok) break;
      if (listed == id && image.rect().contains(x, y)) return QPoint(x, y);
    }
  }
  return image.rect().center();
}

QString CursorPath(int id) {
  return QString::fromStdString(
      platform::JoinPath(ResourceFolder(), "cursors/cursor_" + std::to_string(id) + ".png"));
}

}  // namespace

std::string ResourceFolder() {
  if (!ChosenFolder().empty()) return ChosenFolder();
  // The installed program's data folder, named by its install record.
  const std::string installed = platform::JoinPath(page::PnGlobal::Get().GetModuleFolder(), "resources");
  if (platform::IsDirectory(platform::JoinPath(installed, "skins"))) return installed;
  if (QCoreApplication::instance()) {
    const std::string besideProgram =
        platform::JoinPath(QCoreApplication::applicationDirPath().toStdString(), "resources");
    if (platform::IsDirectory(platform::JoinPath(besideProgram, "skins"))) return besideProgram;
  }
  return PENNET_SOURCE_RESOURCES;
}

void SetResourceFolder(const std::string& folder) { ChosenFolder() = folder; }

QIcon ProgramIcon() {
  return QIcon(QString::fromStdString(platform::JoinPath(ResourceFolder(), "icons/pennet.png")));
}

std::string SkinFolder() {
  std::string name = platform::LoadResString(kSkinFolderNameString);
  if (name.empty()) name = "skins";
  return platform::JoinPath(ResourceFolder(), name);
}

// Icons are drawn on every repaint of the pads and the palette: each file
// is read once.
QImage LoadAppIcon(int id) {
  static std::map<std::string, QImage> loaded;
  const std::string path = platform::JoinPath(ResourceFolder(), "icons/icon_" + std::to_string(id) + ".png");
  auto found = loaded.find(path);
  if (found == loaded.end()) {
    QImage icon(QString::fromStdString(path));
    if (!icon.isNull()) icon = icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    found = loaded.emplace(path, std::move(icon)).first;
  }
  return found->second;
}

QImage LoadAppBitmap(int id) {
  return QImage(QString::fromStdString(
      platform::JoinPath(ResourceFolder(), "bitmaps/bitmap_" + std::to_string(id) + ".png")));
}

bool HasAppCursor(int id) { return QFile::exists(CursorPath(id)); }

// A gesture sets its cursor on every mouse move: each cursor is read and
// made once, and the made ones go with the application (their pixmaps
// must not outlive it).
QCursor LoadAppCursor(int id) {
  static std::map<std::string, QCursor> made;
  static bool clearedWithApplication = false;
  if (!clearedWithApplication) {
    qAddPostRoutine([] {
      made.clear();
      clearedWithApplication = false;
    });
    clearedWithApplication = true;
  }
  const QString path = CursorPath(id);
  auto found = made.find(path.toStdString());
  if (found == made.end()) {
    const QImage image(path);
    QCursor cursor(Qt::ArrowCursor);
    if (!image.isNull()) {
      const QPoint hotSpot = HotSpotOf(id, image);
      cursor = QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
    }
    found = made.emplace(path.toStdString(), std::move(cursor)).first;
  }
  return found->second;
}

}  // namespace app
