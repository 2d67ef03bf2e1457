/*
 * Writes a recovery copy of each page it is given when the program has to end, and builds the
 * message that names those copies. RecoveryCopyPath picks the folder and stem, then counts up
 * until no file holds the name. WriteRecoveryCopies saves each page to that path. It clears the
 * engine's failure state before the loop and again after every save, so one failed save does not
 * block the next.
 */
#include "page/PageRecovery.h"

#include "facade/FacadeResult.h"
#include "page/PageFile.h"
#include "platform/Paths.h"

namespace page {
namespace {

constexpr const char* kCopiesWritten = "保存されていないページを次のファイルに書き出しました。";
constexpr const char* kCopyFailed = "次のページは書き出せませんでした。";

std::string WithoutExtension(const std::string& name) {
  const std::string::size_type dot = name.rfind('.');
  // A leading dot is not taken as an extension: a name like ".z4g" keeps its whole name, so the
  // stem is never empty.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string RecoveryCopyPath(const RecoveryPage& page, const std::string& documentsFolder) {
  const bool saved = !page.path.empty();
  const std::string folder = saved ? platform::FolderOf(page.path) : documentsFolder;
  const std::string stem =
      (saved ? WithoutExtension(platform::FileNameOf(page.path)) : (page.title.empty() ? "Pennet" : page.title)) +
      "-recovered";
  std::string path = platform::JoinPath(folder, stem + ".z4g");
  // For example, with "a-recovered.z4g" taken, "a-recovered-2.z4g" is tried next, then "-3", and
  // so on.
  for (int n = 2; platform::FileExists(path); ++n) path = platform::JoinPath(folder, stem + "-" + std::to_string(n) + ".z4g");
  return path;
}

std::string WriteRecoveryCopies(const std::vector<RecoveryPage>& pages, const std::string& documentsFolder) {
  if (pages.empty()) return {};
  facade::TakeEngineFailure();
  std::string written, failed;
  for (const RecoveryPage& page : pages) {
    // A page without a document is skipped and is listed neither as written nor as failed.
    if (page.doc == nullptr) continue;
    const std::string path = RecoveryCopyPath(page, documentsFolder);
    // Each page on its own: one that cannot be written costs only itself.
    bool ok = false;
    try {
      ok = SaveSDoc(*page.doc, path) == 0;
    } catch (...) {
      ok = false;
    }
    facade::TakeEngineFailure();
    (ok ? written : failed) += "\n" + (ok ? path : (page.path.empty() ? page.title : page.path));
  }
  std::string text;
  if (!written.empty()) text += kCopiesWritten + written;
  if (!failed.empty()) text += (text.empty() ? "" : "\n") + std::string(kCopyFailed) + failed;
  return text;
}

}  // namespace page
