#include "imaging/http/WebDownloader.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "imaging/http/HttpGet.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace imaging {
namespace {

// The server's error page is recognised within the first piece of the body.
constexpr std::size_t kFirstPieceSize = 4096;
// The prefix of the private folder each download is made in.
constexpr std::string_view kDownloadPrefix = "PNT";

std::int32_t WriteErrorCode(int error) {
  return platform::IsFullDiskError(error) ? WebDownloader::kDiskFull : WebDownloader::kFileError;
}

// Whether the disk of `folder` keeps `reserve` bytes free after `size` more.
bool RoomFor(const std::string& folder, std::int64_t size, std::int64_t reserve) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return true;  // unknown: writing tells
  const unsigned long long available = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  return static_cast<unsigned long long>(size) + static_cast<unsigned long long>(std::max<std::int64_t>(reserve, 0)) <=
         available;
}

// Writes the body into the target file, keeps the per cent value current
// and watches the cancel flag, the error page marker and the ceiling of
// the material's kind.
class FileSink final : public HttpReceiver {
 public:
  FileSink(WebDownloader& job, std::string marker, std::int64_t ceiling, std::int64_t diskReserve)
      : job_(job), marker_(std::move(marker)), ceiling_(ceiling), diskReserve_(diskReserve) {}
  ~FileSink() {
    if (fd_ >= 0) ::close(fd_);
  }

  bool OnOpen(const HttpHead& head) override {
    // An error status fails before the target is touched.
    if (head.status >= 400) return Fail(WebDownloader::kServerError);
    // A new file of this user's alone: never one already there, nor through
    // a link someone planted at its name.
    fd_ = ::open(job_.targetPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return Fail(WebDownloader::kCannotCreate);
    created_ = true;
    if (head.contentLength < 0) return Fail(WebDownloader::kCannotOpen);
    // Too large for its kind, or for the disk: refused before a byte is written.
    if (head.contentLength > ceiling_) return Fail(WebDownloader::kTooLarge);
    if (!RoomFor(platform::FolderOf(job_.targetPath), head.contentLength, diskReserve_))
      return Fail(WebDownloader::kDiskFull);
    contentLength_ = head.contentLength;
    return true;
  }

  bool OnPiece(const char* data, std::size_t size) override {
    // More than announced is a broken answer (the announced length kept
    // within the ceiling, so the ceiling holds too).
    if (received_ + static_cast<std::int64_t>(size) > contentLength_) return Fail(WebDownloader::kServerError);
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail(WriteErrorCode(n < 0 ? errno : ENOSPC));
      done += static_cast<std::size_t>(n);
    }
    received_ += size;
    if (contentLength_ > 0)
      job_.progress.store(static_cast<std::int32_t>(std::min<std::int64_t>(100, received_ * 100 / contentLength_)));
    // The piece is written; a cancel now keeps it and ends the download.
    if (job_.cancelFlag.load() != 0) return Fail(WebDownloader::kCancelled);
    if (!markerChecked_) {
      firstPiece_.append(data, std::min(size, kFirstPieceSize - firstPiece_.size()));
      if (firstPiece_.size() == kFirstPieceSize && !CheckMarker()) return false;
    }
    return true;
  }

  // The result of a transfer that ran to its end.
  std::int32_t Finish(HttpOutcome outcome) {
    switch (outcome) {
      case HttpOutcome::kComplete:
        if (!markerChecked_ && !CheckMarker()) break;
        // A body shorter than announced is no download.
        result_ = received_ == contentLength_ ? WebDownloader::kDone : WebDownloader::kConnectionLost;
        break;
      case HttpOutcome::kNameNotResolved:
        result_ = WebDownloader::kNoConnection;
        break;
      case HttpOutcome::kReadFailed:
        result_ = WebDownloader::kConnectionLost;
        break;
      case HttpOutcome::kTooSlow:
        result_ = WebDownloader::kTooSlow;
        break;
      case HttpOutcome::kOpenFailed:
        result_ = WebDownloader::kCannotOpen;
        break;
      case HttpOutcome::kCancelled:
        result_ = WebDownloader::kCancelled;
        break;
      case HttpOutcome::kStopped:
        break;  // the sink has set the result
    }
    if (fd_ >= 0) {
      const int closed = ::close(fd_);
      if (closed != 0 && result_ == WebDownloader::kDone) result_ = WriteErrorCode(errno);
      fd_ = -1;
    }
    if (result_ != WebDownloader::kDone && created_) ::unlink(job_.targetPath.c_str());
    return result_;
  }

 private:
  bool Fail(std::int32_t code) {
    result_ = code;
    return false;
  }
  // False (with the result set) when the first piece is the error page.
  bool CheckMarker() {
    markerChecked_ = true;
    if (std::string_view(firstPiece_).find(marker_) == std::string_view::npos) return true;
    return Fail(WebDownloader::kServerError);
  }

  WebDownloader& job_;
  std::string marker_;
  std::int64_t ceiling_;
  std::int64_t diskReserve_;
  int fd_ = -1;
  bool created_ = false;
  std::int64_t contentLength_ = -1;
  std::int64_t received_ = 0;
  std::string firstPiece_;
  bool markerChecked_ = false;
  std::int32_t result_ = WebDownloader::kCannotOpen;
};

// The extension of the file the URL names: the text after the last "." of
// its path's last component, without a query or fragment; "" when it has
// none (a dot in the host or in a folder is no extension).
std::string UrlExtension(const std::string& url) {
  std::string_view rest(url);
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  const std::size_t pathStart = rest.find('/');
  if (pathStart == std::string_view::npos) return {};
  rest = rest.substr(pathStart, rest.find_first_of("?#", pathStart) - pathStart);
  rest.remove_prefix(rest.rfind('/') + 1);
  const std::size_t dot = rest.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(rest.substr(dot + 1));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
         });
}

}  // namespace

std::int64_t DownloadLimits::CeilingFor(std::string_view extension) const {
  const auto is = [extension](std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [extension](std::string_view n) { return EqualsNoCase(n, extension); });
  };
  if (is({"txt"})) return textBytes;
  if (is({"z4k"})) return pathListBytes;
  if (is({"png", "jpg", "jpeg", "bmp", "gif"})) return pictureBytes;
  return materialBytes;
}

WebDownloader::WebDownloader(const WebConfig& config) : config_(config) {}

// The download gets a folder of its own, made for it and private to this
// user: nobody can know its name beforehand or put anything in it.
const std::string& WebDownloader::MakeTargetPath(const std::string& path) {
  targetPath = path;
  reserved_.clear();
  if (!targetPath.empty()) return targetPath;
  if (!platform::MakeTempFolder(kDownloadPrefix, reserved_)) return targetPath;
  const std::string extension = UrlExtension(url);
  const std::string name = platform::FileNameOf(reserved_);
  targetPath = platform::JoinPath(reserved_, extension.empty() ? name : name + "." + extension);
  return targetPath;
}

void WebDownloader::Run() {
  doneFlag.store(0);
  FileSink sink(*this, "error (" + config_.downloadHost + ")", config_.downloadLimits.CeilingFor(UrlExtension(url)),
                config_.downloadLimits.diskReserveBytes);
  const HttpOutcome outcome = HttpGet(url, config_.downloadTimeouts, &cancelFlag, sink);
  const std::int32_t result = sink.Finish(outcome);
  // A failed download keeps nothing, not even the folder made for it.
  if (result != kDone && !reserved_.empty()) ::rmdir(reserved_.c_str());
  progress.store(result);
  doneFlag.store(1);
}

void WebDownloader::RemoveDownload(const std::string& path) {
  ::unlink(path.c_str());
  const std::string folder = platform::FolderOf(path);
  const std::string name = platform::FileNameOf(folder);
  // The folder goes with its last file, when it is one made for downloads.
  if (name.size() == kDownloadPrefix.size() + 6 && name.starts_with(kDownloadPrefix) &&
      platform::FolderOf(folder) == platform::OwnTempFolder())
    ::rmdir(folder.c_str());
}

int WebDownloader::ThreadProc(WebDownloader* job) {
  job->Run();
  return 0;
}

}  // namespace imaging
