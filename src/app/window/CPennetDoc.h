#pragma once
// The document behind one page window: it owns the page (SDoc) and connects
// opening and saving to the page file format. The document manager
// (CPennetApp) makes, opens, saves and closes documents; views reach the
// page through GetSDoc and hear of changes through the signals.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "page/model/SDoc.h"
#include "platform/files/TempFiles.h"

namespace app {

class CPennetDoc : public QObject {
  Q_OBJECT
 public:
  // A new, empty page.
  explicit CPennetDoc(QObject* parent = nullptr);
  ~CPennetDoc() override;

  // The page; while an open shows the page read so far (OnOpenDocument),
  // that page.
  page::SDoc& GetSDoc() { return shown_ != nullptr ? *shown_ : *sdoc_; }
  const page::SDoc& GetSDoc() const { return shown_ != nullptr ? *shown_ : *sdoc_; }

  // ---- title, path and modified flag -------------------------------------
  const QString& GetTitle() const { return title_; }
  void SetTitle(const QString& title);
  // The file the page was opened from or saved to; empty for a new page.
  const std::string& GetPathName() const { return path_; }
  // Takes the path, and the file's name as the title.
  void SetPathName(const std::string& path);
  // Whether the page differs from the one last opened or saved: its undo
  // stack knows (page::SComs), so an action that changed nothing, or an
  // undo back to the saved page, leaves the page unmodified.
  bool IsModified() const;
  // true: the page changed outside its undo stack, it is modified until
  // saved. false: the page as it is counts as the saved one.
  void SetModifiedFlag(bool modified = true);
  // Tells the frames (sigModifiedChanged) when IsModified changed since
  // they last heard; the view calls it after every action.
  void RefreshModified();

  // ---- the page file -------------------------------------------------------
  // Reads the page file into a fresh page; on success the document takes
  // the path and is unmodified, and `notice` (optional) receives the note on
  // shapes kept without showing them. On failure the page is unchanged and
  // the result code (page/ResultCodes.h) is returned: the file cannot be
  // opened, is damaged, or memory ran out.
  // `shown` (optional) is called between the objects read (page::SDoc::Read
  // says when) with GetSDoc answering the page read so far, for the views
  // to show it; nothing may change that page.
  int OnOpenDocument(const std::string& path, std::string* notice = nullptr,
                     const std::function<void()>& shown = {});
  // Whether OnOpenDocument is reading: nothing may change, save or close the
  // document until it returns.
  bool IsOpening() const { return opening_; }
  // Runs a page's writing and answers its result code: in place, or on a
  // worker while the caller keeps every page as it is (CPennetApp::DoSave).
  using WriteRunner = std::function<int(const std::function<int()>& write)>;
  // Writes the page file, through `runWrite` when given; on success the
  // document takes the path and is unmodified, and the page remembers the
  // file written, who may read it, and its folder (page::SDoc::fileOnDisk,
  // accessOnDisk, folderOnDisk). `options` as for platform::SaveFileSafely
  // (with `unchangedSince`, a file at the path that is no longer that one
  // is left alone, and with `folderSince` a folder that is no longer that
  // one: page::kResultChangedOnDisk; `notice` receives what happened beside
  // the file that the user should hear of though the save went on). 0, or
  // a negative result code.
  int OnSaveDocument(const std::string& path, const WriteRunner& runWrite = {}, platform::SaveOptions options = {});

  // Tells the views that the page changed (`hint` is theirs to agree on; 0
  // redraws everything).
  void UpdateAllViews(int hint = 0);

 signals:
  void sigTitleChanged(const QString& title);
  void sigModifiedChanged(bool modified);
  void sigPageChanged(int hint);

 private:
  std::unique_ptr<page::SDoc> sdoc_;
  QString title_;
  std::string path_;
  bool shownModified_ = false;  // as the frames last heard
  bool opening_ = false;
  page::SDoc* shown_ = nullptr;  // the page read so far, while it is shown
};

}  // namespace app
