#pragma once
// Thumbnails of a library list made on threads of their own, a few at a
// time, while the window goes on: a folder of large or damaged pictures
// costs the helpers the reading, and the window only what it shows. The
// window asks for the rows it shows and takes what is made on its own
// thread when told that something waits.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "page/library/LibraryItemModel.h"

namespace page::library {

class ThumbnailMaker {
 public:
  // Makes the thumbnail of a local file (a web item's picture made local:
  // `web`), on a helper thread.
  using Make = std::function<ItemThumbnail(const std::string& local, bool web)>;
  // Called on a helper thread whenever a thumbnail was made: the window
  // takes it on its own thread (TakeMade).
  using Ready = std::function<void()>;

  struct Made {
    std::uint64_t listing = 0;
    std::size_t row = 0;
    ItemThumbnail thumbnail;
  };

  // Helpers started when first needed: a list never shown costs none.
  static constexpr int kHelpers = 2;

  explicit ThumbnailMaker(Ready ready, Make make = MakeFileThumbnail, int helpers = kHelpers);
  // Forgets what waits and waits for the thumbnails being made.
  ~ThumbnailMaker();
  ThumbnailMaker(const ThumbnailMaker&) = delete;
  ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

  // Asks for the thumbnail of row `row` of the listing `listing` (a number
  // the caller gives each list it shows), made of the local file.
  void Ask(std::uint64_t listing, std::size_t row, std::string local, bool web);
  // Forgets the rows asked for and not begun; answers them.
  std::vector<std::size_t> Forget();
  // The thumbnails made since the last call, in the order made.
  std::vector<Made> TakeMade();
  // Rows asked for and not yet taken (waiting, being made or made).
  std::size_t Pending() const;

 private:
  struct Job {
    std::uint64_t listing = 0;
    std::size_t row = 0;
    std::string local;
    bool web = false;
  };

  void Help();

  Ready ready_;
  Make make_;
  int most_;
  mutable std::mutex mutex_;
  std::condition_variable asked_;
  std::deque<Job> waiting_;
  std::vector<Made> made_;
  std::size_t making_ = 0;
  bool ending_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace page::library
