#include "page/library/LibraryItemModel.h"

#include <algorithm>
#include <utility>

#include "imaging/archive/SArchiver.h"
#include "platform/Paths.h"

namespace page::library {

ItemThumbnail MakeItemThumbnail(const LibraryContext& context, const ListItem& item) {
  ItemThumbnail made;
  const bool web = IsWebPath(item.path);
  std::string local = item.path;
  if (web) {
    const std::string kind = UpperExtension(item.path);
    if (kind != "PNG" && kind != "JPG" && kind != "BMP" && kind != "GIF")
      local = item.path.substr(0, item.path.rfind('.')) + ".JPG";
    const int rc = context.makeLocal ? context.makeLocal(local, false) : -39;
    if (rc < 0) {
      made.downloadFailure = rc;
      return made;
    }
  }
  std::string text1, text2;
  if (!platform::IsRegularFile(local) ||
      imaging::ArcLoadFileThumbnail(local, platform::ExtensionOf(local), text1, text2, made.picture, kThumbnailSide) !=
          0 ||
      made.picture.Width() <= 0) {
    made.picture.Destroy();
    return made;
  }
  // A web item's picture says nothing of "new" signs.
  if (!web) made.text = std::move(text2);
  return made;
}

LibraryItemModel::LibraryItemModel(Maker make, std::size_t keep) : make_(std::move(make)), keep_(std::max<std::size_t>(keep, 1)) {}

void LibraryItemModel::Reset(std::vector<ListItem> items) {
  items_ = std::move(items);
  kept_.clear();
  ages_.clear();
  made_ = 0;
}

const ItemThumbnail* LibraryItemModel::Kept(std::size_t row) {
  const auto found = kept_.find(row);
  if (found == kept_.end()) return nullptr;
  ages_.splice(ages_.begin(), ages_, found->second.age);
  return &found->second.thumbnail;
}

const ItemThumbnail& LibraryItemModel::Thumbnail(std::size_t row) {
  if (const ItemThumbnail* kept = Kept(row)) return *kept;
  ItemThumbnail made = make_(items_.at(row));
  ++made_;
  while (kept_.size() >= keep_) {
    kept_.erase(ages_.back());
    ages_.pop_back();
  }
  ages_.push_front(row);
  return kept_.emplace(row, Entry{std::move(made), ages_.begin()}).first->second.thumbnail;
}

}  // namespace page::library
