/*
 * Makes library thumbnails and keeps a bounded number per list. ThumbnailSource finds or downloads
 * the local file, then MakeFileThumbnail reads its picture. In LibraryItemModel, kept_ maps rows
 * to thumbnails and ages_ orders kept rows from last asked to oldest; each entry stores its own
 * place in ages_, so a lookup moves it without a search.
 */
#include "page/library/LibraryItemModel.h"

#include <algorithm>
#include <utility>

#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"

namespace page::library {

int ThumbnailSource(const LibraryContext& context, const ListItem& item, std::string& local) {
  local = item.path;
  if (!IsWebPath(item.path)) return 0;
  const std::string kind = UpperExtension(item.path);
  if (kind != "PNG" && kind != "JPG" && kind != "BMP" && kind != "GIF")
    local = item.path.substr(0, item.path.rfind('.')) + ".JPG";
  const int rc = context.makeLocal ? context.makeLocal(local, false) : -39;
  return rc < 0 ? rc : 0;
}

ItemThumbnail MakeFileThumbnail(const std::string& local, bool web) {
  ItemThumbnail made;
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

ItemThumbnail MakeItemThumbnail(const LibraryContext& context, const ListItem& item) {
  std::string local;
  if (const int rc = ThumbnailSource(context, item, local); rc < 0) {
    ItemThumbnail failed;
    failed.downloadFailure = rc;
    return failed;
  }
  return MakeFileThumbnail(local, IsWebPath(item.path));
}

// A bound of at least one keeps Keep's eviction loop from popping an empty ages_.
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
  // Moves the row to the front of ages_ in constant time, so it is evicted last.
  ages_.splice(ages_.begin(), ages_, found->second.age);
  return &found->second.thumbnail;
}

const ItemThumbnail& LibraryItemModel::Thumbnail(std::size_t row) {
  if (const ItemThumbnail* kept = Kept(row)) return *kept;
  Keep(row, make_(items_.at(row)));
  return kept_.at(row).thumbnail;
}

bool LibraryItemModel::Keep(std::size_t row, ItemThumbnail made) {
  if (row >= items_.size() || kept_.contains(row)) return false;
  ++made_;
  // Drops the least recently asked rows from the back; with keep_ 2 and rows 7 then 5 asked,
  // keeping 9 drops 7.
  while (kept_.size() >= keep_) {
    kept_.erase(ages_.back());
    ages_.pop_back();
  }
  ages_.push_front(row);
  kept_.emplace(row, Entry{std::move(made), ages_.begin()});
  return true;
}

}  // namespace page::library
