/*
 * Builds the library's drag payload, holding the item's path and title both as members and under
 * the two library formats, and recognises this process's own drag by its type.
 */
#include "app/library/LibraryDrag.h"

#include <utility>

namespace app {

// setData reads the members because the parameters have been moved from.
LibraryDragData::LibraryDragData(std::string path, std::string title)
    : path_(std::move(path)), title_(std::move(title)) {
  setData(QString::fromLatin1(kLibraryItemMime), QByteArray::fromStdString(path_));
  setData(QString::fromLatin1(kLibraryTitleMime), QByteArray::fromStdString(title_));
}

// The cast succeeds only on an object of this class. A QMimeData carrying the same formats by name
// still yields null.
const LibraryDragData* OwnLibraryDrag(const QMimeData* data) { return qobject_cast<const LibraryDragData*>(data); }

}  // namespace app
