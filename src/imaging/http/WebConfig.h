#pragma once
// Where the publisher's web service lives and how long its clients wait.
// The shell decides where these are stored; the defaults name a placeholder
// host.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/http/HttpGet.h"

namespace imaging {

// What one download may cost. A material larger than its kind's ceiling is
// refused when its length is announced, before anything is written; one
// that would leave less than the reserve free on the disk too.
struct DownloadLimits {
  std::int64_t textBytes = std::int64_t{4} << 20;        // ".txt": index and keyword lists
  std::int64_t pathListBytes = std::int64_t{4} << 20;    // ".z4k": a figure's list of library files
  std::int64_t pictureBytes = std::int64_t{64} << 20;    // ".png", ".jpg", ".jpeg", ".bmp", ".gif"
  std::int64_t materialBytes = std::int64_t{512} << 20;  // 3D data and any other file
  std::int64_t diskReserveBytes = std::int64_t{16} << 20;

  // The ceiling of the kind an extension names (any case; without the dot).
  std::int64_t CeilingFor(std::string_view extension) const;
};

struct WebConfig {
  // The news and version text.
  std::string newsUrl = "http://www.pennet.example/pennet2/pennet2.txt";
  // The publisher's web pages (questions, a board for requests): this page
  // with "?id=" the page and "&app=" the product code.
  std::string sitePageUrl = "http://www.pennet.example/site/gd/index.php";
  std::string productCode = "pennet2";
  // The download server's host name as its error page names it, in the
  // marker "error (host)".
  std::string downloadHost = "www.pennet.example";
  // The news text is small: the whole read is bounded too.
  HttpTimeouts newsTimeouts{std::chrono::seconds(15), std::chrono::seconds(30), std::chrono::seconds(60),
                            std::chrono::seconds(30), 1024};
  // Downloads may be large: connecting, silence and the slowest rate are
  // bounded, the whole time is not.
  HttpTimeouts downloadTimeouts{std::chrono::seconds(15), std::chrono::seconds(30), std::chrono::seconds(0),
                                std::chrono::seconds(30), 16 * 1024};
  DownloadLimits downloadLimits;
};

}  // namespace imaging
