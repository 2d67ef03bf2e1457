/*
 * Turns web library paths into local downloads for one run. MakeLocal looks a URL up in urls_, or
 * else downloads it through DownloadWithProgress and fetches the ".Z4K" companion where the name
 * calls for one. Each file is recorded in localFiles_ beside its URL, and the destructor deletes
 * every recorded file. ReadUrlText and GetWebKeywordFile build on MakeLocal for text files and
 * keyword lists.
 */
#include "page/library/WebMaterialStore.h"

#include <chrono>
#include <thread>

#include "imaging/http/WebDownloader.h"
#include "page/library/LibraryFiles.h"
#include "platform/process/Hooks.h"

namespace page {

namespace {

std::string WithoutExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // Only a dot after the last '/' starts an extension: "a.b/c" stays whole, and "x/fig_Z4K.Z4T"
  // becomes "x/fig_Z4K".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}


bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    // Only the text is upper-cased, so tail must be given in upper case.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tail[i]) return false;
  }
  return true;
}

}  // namespace

WebMaterialStore::WebMaterialStore(imaging::WebConfig config) : config_(std::move(config)) {}

WebMaterialStore::~WebMaterialStore() {
  // Every recorded file is removed, including those kept under an empty URL.
  for (const std::string& file : localFiles_) imaging::WebDownloader::RemoveDownload(file);
}

void WebMaterialStore::Remember(const std::string& url, const std::string& localPath) {
  urls_.push_back(url);
  localFiles_.push_back(localPath);
}

int WebMaterialStore::DownloadWithProgress(const std::string& url, std::string& localPath,
                                           const std::string& target) {
  platform::SetCursor(platform::kCursorWait);
  imaging::WebDownloader job(config_);
  job.url = url;
  if (job.MakeTargetPath(target).empty()) {
    platform::SetCursor(platform::kCursorArrow);
    return imaging::WebDownloader::kCannotCreate;
  }
  ++downloading_;
  std::thread worker(imaging::WebDownloader::ThreadProc, &job);
  // The progress hook is shown only if the job is still running after kQuietMs, polled every
  // millisecond.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuietMs);
  while (job.doneFlag.load() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (job.doneFlag.load() == 0 && progressHook_) progressHook_(job);
  // The worker's own waits are bounded (connect and silence timeouts) and
  // it stops at the cancel flag, so joining ends.
  worker.join();
  --downloading_;
  platform::SetCursor(platform::kCursorArrow);
  localPath = job.targetPath;
  const int result = job.progress.load();
  // A non-negative progress means success and is reported as 0.
  return result < 0 ? result : 0;
}

int WebMaterialStore::FetchCompanion(const std::string& url, std::string& localPath) {
  if (!EndsWithNoCase(url, "_Z4K.Z4T")) return 1;
  const std::string companionUrl = WithoutExtension(url) + ".Z4K";
  // The companion's target is the main file's local name with its extension replaced by ".Z4K".
  localPath = WithoutExtension(localPath) + ".Z4K";
  std::string written;
  const int rc = DownloadWithProgress(companionUrl, written, localPath);
  // When the download reports a written path, it replaces the target name.
  if (!written.empty()) localPath = written;
  return rc;
}

int WebMaterialStore::MakeLocal(std::string& path, bool companion) {
  if (!library::IsWebPath(path)) return 0;
  // A URL already downloaded this run is served from its file without a new download.
  for (std::size_t i = 0; i < urls_.size(); ++i) {
    if (urls_[i] == path) {
      path = localFiles_[i];
      return 0;
    }
  }
  std::string local;
  // A failed download has removed its file and the name it reserved.
  if (const int rc = DownloadWithProgress(path, local, {}); rc < 0) return rc;
  if (companion) {
    std::string companionFile = local;
    const int companionRc = FetchCompanion(path, companionFile);
    // A companion that was fetched is recorded under an empty URL, so it is deleted at the end but
    // never found by lookup.
    if (companionRc != 1) Remember({}, companionFile);
    if (companionRc < 0) {
      // Kept only to be deleted: the next request fetches both again.
      Remember({}, local);
      return companionRc;
    }
  }
  Remember(path, local);
  path = local;
  return 0;
}

int WebMaterialStore::ReadUrlText(const std::string& path, std::string& text) {
  std::string local = path;
  if (const int rc = MakeLocal(local, false); rc < 0) return rc;
  // -9 when the local file cannot be read.
  return library::ReadText(local, text) ? 0 : -9;
}

void WebMaterialStore::AddKeywordUrl(const std::string& url) {
  // Duplicates are ignored, so each list keeps the index it was first given.
  for (const std::string& known : keywordUrls_)
    if (known == url) return;
  keywordUrls_.push_back(url);
}

int WebMaterialStore::GetWebKeywordFile(int index, std::string& localFile, std::string& folderUrl) {
  if (index < 0 || index >= GetKeywordUrlCount()) return -9;
  std::string text;
  if (const int rc = ReadUrlText(keywordUrls_[static_cast<std::size_t>(index)], text); rc < 0) return rc;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The list names a web folder; a local path would have the search read a
  // local file as that folder's keywords.
  if (!library::IsWebPath(text)) return -9;
  // Trailing CR and LF were stripped above, so a list file that ends in a line break still names
  // the folder.
  folderUrl = text;
  // The keyword file's URL is the folder text followed directly by kWebKeywordFileName.
  localFile = folderUrl + std::string(library::kWebKeywordFileName);
  return MakeLocal(localFile, false);
}

}  // namespace page
