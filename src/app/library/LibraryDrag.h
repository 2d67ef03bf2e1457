#pragma once
// A library item dragged from the library bar onto a page. The drag is the
// program's own: what it carries is an object made in this process, which
// the page knows by its type. A drag from another program arrives as data
// the system's drag made for it, whatever formats it names, and is never
// taken for a library drop: it could name any file, or any web address to
// download from.
#include <QMimeData>
#include <string>

namespace app {

// The formats the drag also shows to others: the item's path in UTF-8, and
// its title as the library shows it.
inline constexpr char kLibraryItemMime[] = "application/x-pennet-library-item";
inline constexpr char kLibraryTitleMime[] = "application/x-pennet-library-title";

class LibraryDragData final : public QMimeData {
  Q_OBJECT
 public:
  LibraryDragData(std::string path, std::string title);
  const std::string& Path() const { return path_; }
  const std::string& Title() const { return title_; }

 private:
  std::string path_;
  std::string title_;
};

// The item of a library drag this process started; null for any other.
const LibraryDragData* OwnLibraryDrag(const QMimeData* data);

}  // namespace app
