#include "app/window/CPennetDoc.h"

#include <QString>

#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SComs.h"
#include "platform/files/Paths.h"
#include "platform/text/Cp932.h"

namespace app {

CPennetDoc::CPennetDoc(QObject* parent) : QObject(parent), sdoc_(std::make_unique<page::SDoc>()) {}

CPennetDoc::~CPennetDoc() = default;

void CPennetDoc::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  emit sigTitleChanged(title_);
}

void CPennetDoc::SetPathName(const std::string& path) {
  path_ = path;
  // A name that is no UTF-8 shows as its Shift-JIS reading.
  SetTitle(QString::fromStdString(platform::NameToDisplay(platform::FileNameOf(path))));
}

bool CPennetDoc::IsModified() const { return sdoc_->Commands().IsChangedSinceSaved(); }

void CPennetDoc::SetModifiedFlag(bool modified) {
  if (modified)
    sdoc_->Commands().NoteChangeOutside();
  else
    sdoc_->Commands().MarkSaved();
  RefreshModified();
}

void CPennetDoc::RefreshModified() {
  const bool modified = IsModified();
  if (modified == shownModified_) return;
  shownModified_ = modified;
  emit sigModifiedChanged(modified);
}

int CPennetDoc::OnOpenDocument(const std::string& path, std::string* notice, const std::function<void()>& shown) {
  // Read into a page of its own: a failed open leaves this one as it was.
  auto loaded = std::make_unique<page::SDoc>();
  page::PageShown showLoaded;
  bool showed = false;
  if (shown) {
    showLoaded = [this, &shown, &showed](page::SDoc& page) {
      showed = true;
      struct Showing {
        CPennetDoc& doc;
        ~Showing() { doc.shown_ = nullptr; }
      } showing{*this};
      shown_ = &page;
      shown();
    };
  }
  int rc;
  {
    struct Opening {
      CPennetDoc& doc;
      ~Opening() { doc.opening_ = false; }
    } opening{*this};
    opening_ = true;
    try {
      rc = page::LoadSDoc(*loaded, path, notice, showLoaded);
    } catch (const std::bad_alloc&) {
      rc = page::kResultNoMemory;
    }
  }
  if (rc < 0) {
    // The views go back to the page as it was.
    if (showed) UpdateAllViews();
    return rc;
  }
  sdoc_ = std::move(loaded);
  SetPathName(path);
  SetModifiedFlag(false);
  UpdateAllViews();
  return page::kResultOk;
}

int CPennetDoc::OnSaveDocument(const std::string& path, const WriteRunner& runWrite, platform::SaveOptions options) {
  const page::SDoc& page = *sdoc_;
  platform::FileStamp written;
  platform::FolderStamp writtenFolder;
  platform::FileAccess writtenAccess;
  bool stamped = false;
  options.written = &written;
  options.writtenFolder = &writtenFolder;
  options.writtenAccess = &writtenAccess;
  const std::function<int()> write = [&page, &path, &options, &stamped] {
    try {
      const int rc = page::SaveSDoc(page, path, options);
      stamped = rc >= 0;
      return rc;
    } catch (const std::bad_alloc&) {
      return static_cast<int>(page::kResultNoMemory);
    }
  };
  const int rc = runWrite ? runWrite(write) : write();
  // A page saved whole whose name another program took at once is at no
  // name of hers: it stays unsaved, and what the next save compares with
  // stays what she last knew at the name.
  if (rc == page::kResultNameNotTaken) SetModifiedFlag(true);
  if (rc < 0) return rc;
  if (stamped) {
    sdoc_->fileOnDisk = written;
    sdoc_->accessOnDisk = writtenAccess;
    sdoc_->folderOnDisk = writtenFolder;
  }
  SetPathName(path);
  SetModifiedFlag(false);
  return page::kResultOk;
}

void CPennetDoc::UpdateAllViews(int hint) { emit sigPageChanged(hint); }

}  // namespace app
