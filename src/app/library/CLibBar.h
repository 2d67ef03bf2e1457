#pragma once
// The library bar: five pages (materials, persons, expressions, the
// computer's folders, the search), each a folder tree over an item list of
// 70 x 70 thumbnails, with the three person-style buttons and, on the
// search page, the search box. An item dragged onto a page is placed there
// (a Qt drag of the program's own LibraryDragData); a double click opens it
// in the middle of the active page through PnGlobal's pending request.
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <set>
#include <string>

#include "app/library/LibraryDrag.h"
#include "page/library/LibraryFiles.h"
#include "page/library/LibraryItemModel.h"

class QButtonGroup;
class QMenu;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace page {
class WebMaterialStore;
}

namespace app {

class CLibBar;

// A gap between the list's icons (mListGapH, mListGapV) on a screen of that
// many dots per inch: grown by dpi / 96 above 96, as it stands below.
int LibraryIconGap(int gap, int dpi);

// The 70 x 70 thumbnail of a local file (a drawn stand-in when it has
// none), with its second thumbnail text when asked.
QPixmap LocalFileThumbnail(const std::string& path, std::string* text = nullptr);

class LibraryListModel;

// One page's item list: a view of the folder's items (LibraryListModel over
// page::library::LibraryItemModel). Listing a folder reads its names only;
// the thumbnails of the items the window shows are made once it has drawn
// them (a stand-in until then), on helper threads a few at a time
// (page::library::ThumbnailMaker), so a folder of tens of thousands of
// materials, or of large or damaged pictures, shows at once, the window
// answering meanwhile, and costs what the window shows.
class CLibList : public QListView {
  Q_OBJECT
 public:
  static constexpr int kThumbSize = 70;
  static constexpr int kPathRole = Qt::UserRole + 1;

  CLibList(CLibBar& owner, QWidget* parent);
  ~CLibList() override;
  // Shows the materials of a folder (web folders through their index).
  void ShowFolder(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  // The items shown: how many, and each one's index, title and path.
  int count() const;
  QModelIndex Row(int row) const;
  QString Text(int row) const;
  std::string Path(int row) const;
  // The items and their kept thumbnails.
  const page::library::LibraryItemModel& Items() const;
  // Whether thumbnails the window asked for are still being made (or wait
  // for the next turn of the event loop to be asked for or taken).
  bool MakingThumbnails() const;
  // Makes the thumbnails the window waits for now, on this thread (tests,
  // and a window that must show them at once).
  void MakeWaitingThumbnails();

 protected:
  void startDrag(Qt::DropActions actions) override;
  // Open, apply to the selection's persons, open its folder, properties.
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnDoubleClick(const QModelIndex& index);
  // Asks the active page to insert (or apply) the item at once.
  void RequestItem(const std::string& path, const std::string& title, int request);
  void ShowItemProperties(const std::string& path);
  // Asks the helpers for the waiting thumbnails of rows still in sight;
  // while a download runs, a while later.
  void MakeSomeThumbnails();
  void ReportThumbnailFailure(int row, int code);
  static constexpr int kWaitForDownloadMs = 200;

  CLibBar& owner_;
  LibraryListModel* model_;
  QTimer* thumbnailTimer_;
  std::string folder_;
  bool asking_ = false;  // rows are being asked for (a download's or a message's loop may turn inside)
};

class CLibBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPageCount = 5;
  static constexpr int kSearchPage = 4;
  static constexpr int kComputerPage = 3;

  // The bar opens on page 0, listed at once or, in the program's window,
  // when ListShownPage is called (once the window has shown itself).
  enum class FirstListing { kNow, kLater };
  explicit CLibBar(page::WebMaterialStore& store, QWidget* parent = nullptr,
                   FirstListing firstListing = FirstListing::kNow);
  ~CLibBar() override;

  // Reopens the folders and the page of the last run.
  void RestoreLibraryState();
  // Shows a folder of the library in its page's tree (switching to that
  // page unless `keepPage`). With `keepPage` a page not listed yet selects
  // the folder when it is first shown.
  void OpenPath(const std::string& path, bool keepPage);
  // Shows the page, listing its tree the first time; the next start
  // reopens it.
  void ShowPage(int page);
  // Lists the tree of the page shown, unless listed already.
  void ListShownPage();
  // Whether the page's tree was listed (it is when first shown).
  bool IsPageListed(int page) const { return listed_[static_cast<std::size_t>(page)]; }
  int CurrentPage() const { return currentPage_; }
  // Empties and refills every tree; on the search page rebuilds the index.
  void Refresh();
  void RunSearch();
  // The bar's context menu for the current page: "最新の情報に更新" on the
  // folder pages, "検索インデックスを再作成" on the search page (which has no
  // tree); both run Refresh.
  std::unique_ptr<QMenu> MakeContextMenu();

  const page::library::LibraryContext& Context() const { return context_; }
  QTreeWidget* Tree(int page) const { return trees_[static_cast<std::size_t>(page)]; }
  CLibList* List(int page) const { return lists_[static_cast<std::size_t>(page)]; }
  // The thumbnail of an item (the fallback picture when it has none) with
  // its overlays: its kind (person, item, pose or expression, picture), web
  // or link, and its "new" signs when they are shown.
  QPixmap Thumbnail(const std::string& path, bool link) const;
  // The same from a thumbnail already made.
  QPixmap ShownThumbnail(const page::library::ListItem& item, const page::library::ItemThumbnail& made) const;
  // The stand-in an item shows while its thumbnail is being made.
  QPixmap WaitingThumbnail(const page::library::ListItem& item) const;
  // A folder (a web folder) that could not be listed: the code's message
  // naming it, once per folder until the bar is refreshed; nothing for a
  // download the user cancelled.
  void ReportFolderFailure(const std::string& folder, int code);
  // A web item whose picture could not be had: the code's message naming
  // the item by its title and address, once per item until the bar is
  // refreshed; nothing for a download the user cancelled.
  void ReportItemFailure(const std::string& title, const std::string& address, int code);
  // Whether a web download runs now (its progress dialog turning the loop).
  bool Downloading() const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The tree's least width side by side and height stacked.
  static constexpr int kMinSepaX = 210;
  static constexpr int kMinSepaY = 72;
  void ApplyLayout();
  void DrawOverlays(QPixmap& pixmap, const std::string& path, bool link, const std::string& text) const;
  void FillPageTree(int page);
  void EnsurePageListed(int page);
  // Shows the page and its list as they are, listed or not.
  void TurnToPage(int page);
  void AddChildren(QTreeWidgetItem* parent, const std::string& folder, bool recurse);
  void OnItemExpanded(QTreeWidgetItem* item);
  void OnSelectionChanged(int page);
  void SetPersonStyle(int style);
  bool SelectTreePath(int page, const std::string& root, const std::string& path);
  // Where the search keeps its lists (PnGlobal::GetUserDataFolder); the
  // first time they cannot be kept for the next run, a message says why.
  // `named` receives the folder a failure names.
  std::string SearchFolder(std::string& named);
  void RebuildSearchIndex();
  // The search's lists could not be written into `folder`: said each time.
  static void ReportSearchNotWritten(const std::string& folder);

  page::WebMaterialStore& store_;
  page::library::LibraryContext context_;
  std::array<QToolButton*, kPageCount> pageButtons_{};
  std::array<QToolButton*, 3> styleButtons_{};
  std::array<QTreeWidget*, kPageCount> trees_{};
  std::array<CLibList*, kPageCount> lists_{};
  QSplitter* splitter_ = nullptr;
  QStackedWidget* treeStack_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QWidget* searchBox_ = nullptr;
  QComboBox* findCombo_ = nullptr;
  QRadioButton* allWords_ = nullptr;
  QRadioButton* anyWord_ = nullptr;
  int currentPage_ = 0;
  std::array<bool, kPageCount> listed_{};
  std::array<std::string, kPageCount> waitingPaths_;
  bool refilling_ = false;
  bool toldSearchNotKept_ = false;
  bool layoutApplied_ = false;
  QIcon folderIcon_;  // the trees' icons, made on the first listing
  QIcon linkIcon_;
  mutable std::array<QImage, 9> overlays_;  // loaded from the skins on the first thumbnail
  mutable bool overlaysLoaded_ = false;
  std::set<std::string> reportedFolders_;
  std::set<std::string> reportedItems_;  // by address
};

}  // namespace app
