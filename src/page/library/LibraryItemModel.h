#pragma once
// The items of one library list and their thumbnails. A folder may hold
// tens of thousands of materials: the items are their titles and paths
// only (listed without opening a file), and a thumbnail is made when the
// window asks for one, that is for the items it shows, and kept with the
// others last asked for up to a bound. Time and memory follow what the
// window shows, not how many items the folder holds.
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "page/library/LibraryFiles.h"
#include "platform/drawing/Image.h"

namespace page::library {

// The side of a library thumbnail in pixels.
inline constexpr int kThumbnailSide = 70;

// What an item shows: its 70 x 70 picture (null when it has none: the list
// draws a stand-in) and its file's second thumbnail text (the "new" tags);
// for a web item whose picture could not be downloaded, the download's
// code, which the list shows as the reason.
struct ItemThumbnail {
  platform::Image picture;
  std::string text;
  int downloadFailure = 0;
};

// The thumbnail of a library item: a local file's own (a package's stored
// picture, a picture file made small), or a web item's picture (the item
// itself when it is a picture, else the same name with ".JPG") made local
// first. A file that is no regular file, or has no thumbnail, gives none.
ItemThumbnail MakeItemThumbnail(const LibraryContext& context, const ListItem& item);
// Its two steps: the local file whose thumbnail the item shows (a web
// item's picture downloaded first: 0, or the download's failure code), and
// the thumbnail of that file (made of its bytes alone: any thread may make it).
int ThumbnailSource(const LibraryContext& context, const ListItem& item, std::string& local);
ItemThumbnail MakeFileThumbnail(const std::string& local, bool web);

class LibraryItemModel {
 public:
  using Maker = std::function<ItemThumbnail(const ListItem&)>;
  // About 10 MB of thumbnails: a few screens of items.
  static constexpr std::size_t kKeptThumbnails = 512;

  explicit LibraryItemModel(Maker make, std::size_t keep = kKeptThumbnails);

  // Takes a new list of items; the thumbnails kept go.
  void Reset(std::vector<ListItem> items);
  std::size_t Count() const { return items_.size(); }
  const ListItem& Item(std::size_t row) const { return items_.at(row); }

  // The row's thumbnail when it is kept, else null: asking makes nothing.
  const ItemThumbnail* Kept(std::size_t row);
  // The row's thumbnail, made now when it is not kept; beyond the bound the
  // least recently asked go.
  const ItemThumbnail& Thumbnail(std::size_t row);
  // Keeps a thumbnail made elsewhere (on a helper thread) as the row's,
  // under the same bound; false (nothing kept) when the row has one
  // already or is none of the list's.
  bool Keep(std::size_t row, ItemThumbnail made);

  // Whether the row's thumbnail is kept, without counting as asked.
  bool IsKept(std::size_t row) const { return kept_.contains(row); }
  std::size_t KeptCount() const { return kept_.size(); }
  // Thumbnails made since the last Reset.
  std::size_t MadeCount() const { return made_; }

 private:
  struct Entry {
    ItemThumbnail thumbnail;
    std::list<std::size_t>::iterator age;
  };

  Maker make_;
  std::size_t keep_;
  std::vector<ListItem> items_;
  std::unordered_map<std::size_t, Entry> kept_;
  std::list<std::size_t> ages_;  // rows kept, the last asked first
  std::size_t made_ = 0;
};

}  // namespace page::library
