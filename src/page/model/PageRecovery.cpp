#include "page/model/PageRecovery.h"

#include <unistd.h>

#include <algorithm>

#include "facade/FacadeResult.h"
#include "page/model/PageFile.h"
#include "platform/files/Paths.h"
#include "platform/files/RuntimeFolder.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserFolders.h"

namespace page {
namespace {

constexpr const char* kCopiesWritten = "保存されていないページを次のファイルに書き出しました。";
constexpr const char* kCopyFailed = "次のページは書き出せませんでした。";

std::string WithoutExtension(const std::string& name) {
  const std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A copy is the user's alone, whoever else may read the folder, and never
// replaces anything: a name taken meanwhile passes the copy on to the next.
constexpr mode_t kCopyMode = 0600;
constexpr int kNameTries = 4;

// Writes the copy into `folder`: its path, or "" when it could not be written.
std::string WriteCopyIn(const RecoveryPage& page, const std::string& folder) {
  platform::SaveOptions options;
  options.newFileMode = kCopyMode;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string path = RecoveryCopyPath(page, folder);
    // Each page on its own: one that cannot be written costs only itself.
    bool ok = false;
    try {
      ok = SaveSDoc(*page.doc, path, options) == 0;
    } catch (...) {
      ok = false;
    }
    facade::TakeEngineFailure();
    if (ok) return path;
    if (!platform::FileExists(path)) break;  // not a name someone took meanwhile
  }
  return {};
}

}  // namespace

std::vector<std::string> RecoveryFolders() {
  std::vector<std::string> folders;
  const std::string runtime = platform::PrivateRuntimeFolder(::geteuid());
  for (const std::string& folder : {platform::DocumentsFolder(), platform::HomeFolder(), runtime})
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  return folders;
}

std::string RecoveryCopyPath(const RecoveryPage& page, const std::string& folder) {
  const std::string stem =
      (page.path.empty() ? (page.title.empty() ? "Pennet" : page.title) : WithoutExtension(platform::FileNameOf(page.path))) +
      "-recovered";
  std::string path = platform::JoinPath(folder, stem + ".z4g");
  for (int n = 2; platform::FileExists(path); ++n) path = platform::JoinPath(folder, stem + "-" + std::to_string(n) + ".z4g");
  return path;
}

std::string WriteRecoveryCopies(const std::vector<RecoveryPage>& pages, const std::vector<std::string>& fallbacks) {
  if (pages.empty()) return {};
  facade::TakeEngineFailure();
  std::string written, failed;
  for (const RecoveryPage& page : pages) {
    if (page.doc == nullptr) continue;
    std::string copy = page.path.empty() ? std::string() : WriteCopyIn(page, platform::FolderOf(page.path));
    for (std::size_t i = 0; copy.empty() && i < fallbacks.size(); ++i) {
      // Made when missing (never the home folder); one that is not the
      // user's own (a home folder set to a shared one) takes no copy.
      if (platform::MakeOwnPlace({fallbacks[i], {}}) == platform::FolderDoubt::kNone)
        copy = WriteCopyIn(page, fallbacks[i]);
    }
    if (copy.empty())
      failed += "\n" + (page.path.empty() ? page.title : page.path);
    else
      written += "\n" + copy;
  }
  std::string text;
  if (!written.empty()) text += kCopiesWritten + written;
  if (!failed.empty()) text += (text.empty() ? "" : "\n") + std::string(kCopyFailed) + failed;
  return text;
}

}  // namespace page
