#pragma once
// Download job of one URL into a local file, run on a worker thread.
//
// The caller sets url, calls MakeTargetPath, starts the worker
//     std::thread worker(WebDownloader::ThreadProc, &job);
// and follows `progress` (and `doneFlag`) from the user-interface thread,
// setting `cancelFlag` to stop. It joins the thread before it lets the job
// go; after `doneFlag` reads 1 the job is finished and `targetPath` holds
// the file (removed again on every failure, together with the private
// folder MakeTargetPath made for it).
//
// The file is always made new (never written over an existing one nor
// through a link), readable by this user alone. A material larger than the
// ceiling of its kind or than the disk's room is refused before anything is
// written, and a server slower than the rate bound is given up
// (WebConfig).
#include <atomic>
#include <cstdint>
#include <string>

#include "imaging/http/WebConfig.h"

namespace imaging {

class WebDownloader {
 public:
  // Final values of `progress`.
  static constexpr std::int32_t kDone = 1000;          // the whole answer is in the file
  static constexpr std::int32_t kDiskFull = -8;        // writing failed: the disk is full
  static constexpr std::int32_t kCannotCreate = -9;    // the target file could not be created
  static constexpr std::int32_t kFileError = -12;      // any other error writing the file
  static constexpr std::int32_t kCancelled = -38;      // stopped through cancelFlag
  static constexpr std::int32_t kNoConnection = -39;   // the host name did not resolve
  static constexpr std::int32_t kServerError = -40;    // an error status, the server's error page, or
                                                       // more body than the answer announced
  static constexpr std::int32_t kCannotOpen = -41;     // no answer, or one without a Content-Length
  static constexpr std::int32_t kTooSlow = -46;        // less than the rate bound arrived in a window
  static constexpr std::int32_t kTooLarge = -47;       // larger than its kind's ceiling
  static constexpr std::int32_t kConnectionLost = -48; // the answer broke off: cut short, reset or
                                                       // silent past the stall bound

  explicit WebDownloader(const WebConfig& config = WebConfig());
  WebDownloader(const WebDownloader&) = delete;
  WebDownloader& operator=(const WebDownloader&) = delete;

  // ---- shared with the user-interface thread --------------------------
  std::atomic<std::uint8_t> cancelFlag{0};  // written by the user-interface thread only
  std::atomic<std::int32_t> doneFlag{0};    // 1 once the worker has finished
  // While running: per cent received, 0 to 100 (0 throughout when the
  // answer is empty). At the end: kDone or one of the negative codes.
  std::atomic<std::int32_t> progress{0};

  // ---- set before the worker starts, read after it is done -------------
  std::string url;
  std::string targetPath;

  // Sets the target: path when it is not empty (a file that must not exist
  // yet); otherwise a file in a new folder "PNTxxxxxx" made in the
  // program's own folder (platform::MakeTempFolder) for this download alone
  // (mode 0700), named as the
  // folder, followed by "." and the extension of the file the URL names
  // (the text after the last "." of the last component of its path) when
  // it has one. Answers the target, empty when no folder could be made.
  const std::string& MakeTargetPath(const std::string& path);

  // The download; its results are in the fields above.
  void Run();
  // Thread entry: runs the job; answers 0.
  static int ThreadProc(WebDownloader* job);

  // Deletes a downloaded file, and the folder made for it once it is empty
  // (a figure's companion lies beside it).
  static void RemoveDownload(const std::string& path);

 private:
  WebConfig config_;
  std::string reserved_;  // the private folder MakeTargetPath made, if any
};

}  // namespace imaging
