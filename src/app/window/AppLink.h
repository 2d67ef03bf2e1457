#pragma once
// What the windows ask of the application object: its documents and the
// page files being read or written, its settings and recent files, the
// news check and the web pages of the Help menu. The application
// (CPennetApp) answers; the windows stand below it and know it by this
// face alone. One lives for the program's run (Get).
#include <QObject>
#include <functional>
#include <string>

#include "app/window/PageHold.h"

namespace platform {
class Settings;
}

namespace app {

class CPennetDoc;
class CRecentFileList;
class CSMainFrame;

class AppLink : public QObject {
  Q_OBJECT
 public:
  // The application of the run; null before it is made and once it ends.
  static AppLink* Get();

  // The main frame; null before it is made.
  virtual CSMainFrame* GetMainFrame() const = 0;
  virtual platform::Settings& GetSettings() const = 0;

  // ---- page files being read or written ------------------------------------
  virtual bool IsWritingPage() const = 0;
  // Whether `doc` is the page being read: it only grows meanwhile.
  virtual bool IsReadingInto(const CPennetDoc& doc) const = 0;
  // The pages must stay as they are, and none may be opened or closed.
  virtual bool IsPageFileBusy() const = 0;
  // Whether `doc` is held, and why (PageHold.h): nothing reaches a held
  // page but its drawing, scrolling and zoom.
  virtual PageHold HoldOf(const CPennetDoc& doc) const = 0;
  bool IsPageHeld(const CPennetDoc& doc) const { return HoldOf(doc) != PageHold::kFree; }
  // Whether command `id` may run on `doc` now: on a held page only those
  // RunsOnHeldPage lets through.
  bool MayRunCommandOn(const CPennetDoc& doc, int id) const { return !IsPageHeld(doc) || RunsOnHeldPage(id); }
  // Shows the user the word of the cause when `doc`, held, refused
  // something (nothing for a page not held).
  virtual void SayPageHeld(const CPennetDoc& doc) const = 0;
  // Runs `work` once no page file is being read or written.
  virtual void AfterPageFileWork(std::function<void()> work) = 0;
  // Runs `work` on a worker behind the progress dialog as a save writes its
  // page; answers what `work` answers. `cause`: kWriting for a page,
  // kExporting for a picture of one (the word the user sees meanwhile).
  virtual int RunAsPageWriting(const std::function<int()>& work, PageHold cause = PageHold::kWriting) = 0;

  // ---- documents -----------------------------------------------------------
  virtual CPennetDoc* OnFileNew() = 0;
  virtual void OnFileOpen() = 0;
  // Null when nothing opened (the reason shown).
  virtual CPennetDoc* OpenDocumentFile(const std::string& path) = 0;
  // `id` is a command of the recent-file entries (ID_FILE_MRU_FILE1 on).
  virtual bool OnOpenRecentFile(int id) = 0;
  virtual bool DoFileSave(CPennetDoc& doc) = 0;
  virtual bool DoSaveAs(CPennetDoc& doc) = 0;
  virtual CPennetDoc* GetActiveDocument() const = 0;
  virtual const CRecentFileList& GetRecentFiles() const = 0;
  // Ends the shapes still being drawn click by click in the document's views.
  virtual void FinishInputOf(CPennetDoc& doc) = 0;
  // Asks about unsaved changes: false when the user cancelled or saving failed.
  virtual bool SaveModified(CPennetDoc& doc) = 0;
  virtual bool SaveAllModified() = 0;
  // Closes without asking.
  virtual void CloseDocument(CPennetDoc& doc) = 0;
  virtual void CloseAllDocuments() = 0;

  // ---- the page picture -----------------------------------------------------
  // The extension of the page picture last written (the save-picture
  // command's, on any page): every page's next save dialog shows that type
  // first. Empty before the first.
  const std::string& LastPictureType() const { return lastPictureType_; }
  void SetLastPictureType(const std::string& type) { lastPictureType_ = type; }

  // ---- the news and the web pages --------------------------------------------
  virtual void CheckNews(bool manual) = 0;
  // Opens the web page of a Help menu command (ID_WEB_...) in the browser.
  virtual void OpenWebPageOf(int command) = 0;

  // The message of a file that does not exist or cannot be opened, naming it.
  static void ReportMissingFile(const std::string& path);

 signals:
  void sigRecentFilesChanged();
  void sigDocumentCountChanged();

 protected:
  explicit AppLink(QObject* parent);
  ~AppLink() override;
  // Get answers null from now on (the application is ending).
  void Forget();

 private:
  std::string lastPictureType_;
};

}  // namespace app
