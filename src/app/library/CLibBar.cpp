#include "app/library/CLibBar.h"

#include <QAbstractListModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_set>
#include <utility>

#include "app/dialogs/CThumbDialog.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/library/ThumbnailMaker.h"
#include "page/library/WebMaterialStore.h"
#include "page/model/PnGlobal.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/QtView.h"
#include "platform/files/Paths.h"

namespace app {

namespace {

constexpr int kPathRole = CLibList::kPathRole;
constexpr int kFilledRole = Qt::UserRole + 2;  // the item's own folders are in

struct PageSpec {
  const char* caption;
  const char* tip;
};
constexpr PageSpec kPages[CLibBar::kPageCount] = {
    {"素材", "小物や情景の素材"}, {"人物", "人物素材"}, {"表情", "表情"}, {"ﾌｧｲﾙ", "フォルダを参照"},
    {"検索", "素材を検索"}};
constexpr PageSpec kStyles[3] = {
    {"リアル", "「素材」と「人物／基本人物」の人がリアルタイプになります（お堅い文書向け）"},
    {"イラスト", "「素材」と「人物／基本人物」の人がイラストタイプになります（一般向け）"},
    {"マンガ", "「素材」と「人物／基本人物」の人がマンガタイプになります（気軽な文書向け）"}};

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }
// Paths ride in the items as bytes: a name copied from elsewhere may not be
// UTF-8, and a QString would lose it.
QVariant PathData(const std::string& path) { return QByteArray::fromStdString(path); }
std::string PathOf(const QVariant& data) { return data.toByteArray().toStdString(); }

page::AppPrefs* Prefs() { return page::PnGlobal::Get().prefs.get(); }

// A web item whose picture could not be downloaded: a red cross over its
// stand-in, so that it does not look like one still waiting (its tool tip
// gives the reason).
void DrawFailureMark(QPixmap& pixmap) {
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(200, 40, 40), 4, Qt::SolidLine, Qt::RoundCap));
  const int side = CLibList::kThumbSize;
  painter.drawLine(side / 4, side / 4, side * 3 / 4, side * 3 / 4);
  painter.drawLine(side * 3 / 4, side / 4, side / 4, side * 3 / 4);
}

QPixmap FallbackPicture(bool folder) {
  QPixmap pixmap(CLibList::kThumbSize, CLibList::kThumbSize);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setPen(QColor(120, 120, 120));
  if (folder) {
    painter.setBrush(QColor(240, 210, 120));
    painter.drawRect(12, 20, 46, 34);
    painter.drawRect(12, 14, 18, 6);
  } else {
    painter.setBrush(QColor(230, 230, 230));
    painter.drawRect(18, 10, 34, 50);
  }
  return pixmap;
}

// The overlay pictures of the thumbnails, by the skin files' names.
enum Overlay : int { kOverlayLink, kOverlayHuman, kOverlayItem, kOverlayFace, kOverlayPicture, kOverlayNew1,
                     kOverlayWeb = kOverlayNew1 + 3, kOverlayCount };
constexpr const char* kOverlayFiles[kOverlayCount] = {
    "lib_icon_link.png", "lib_icon_hum.png",  "lib_icon_ins.png",  "lib_icon_face.png", "lib_icon_img.png",
    "lib_icon_new1.png", "lib_icon_new2.png", "lib_icon_new3.png", "lib_icon_web.png"};
constexpr int kMarkSize = 17;
constexpr int kNewMarkSize = 34;

// The kind overlay of a file by its extension; -1 for none.
int KindOverlay(const std::string& kind) {
  if (kind == "Z4H") return kOverlayHuman;
  if (kind == "Z4I") return kOverlayItem;
  if (kind == "Z4W" || kind == "Z4E") return kOverlayFace;
  if (kind == "BMP" || kind == "PNG" || kind == "GIF" || kind == "JPG" || kind == "JPEG") return kOverlayPicture;
  return -1;
}

}  // namespace

int LibraryIconGap(int gap, int dpi) { return dpi > 96 ? gap * dpi / 96 : gap; }

// ---- the item list --------------------------------------------------------------

// The items of a list as the view asks for them: titles and paths at once,
// thumbnails from the page's model when kept, else a stand-in while the row
// waits for the list to ask the helpers for it and they make it.
class LibraryListModel : public QAbstractListModel {
 public:
  LibraryListModel(CLibBar& owner, QObject* parent)
      : QAbstractListModel(parent),
        owner_(owner),
        items_([&owner](const page::library::ListItem& item) {
          return page::library::MakeItemThumbnail(owner.Context(), item);
        }),
        maker_([this] {
          // One turn of the window's loop takes all that is made by then.
          if (!takeQueued_.exchange(true)) QMetaObject::invokeMethod(this, [this] { TakeMade(); }, Qt::QueuedConnection);
        }) {}

  void Show(std::vector<page::library::ListItem> items) {
    beginResetModel();
    items_.Reset(std::move(items));
    waiting_.clear();
    maker_.Forget();
    asked_.clear();
    ++generation_;
    endResetModel();
  }
  page::library::LibraryItemModel& Items() { return items_; }
  // The rows whose thumbnails were asked for and are not made, in the
  // order asked; the list takes them.
  std::vector<int> TakeWaiting() { return std::exchange(waiting_, {}); }
  // Puts a row taken back to wait for the next turn.
  void Wait(int row) const {
    if (waiting_.empty() && onWaiting) onWaiting();
    waiting_.push_back(row);
  }
  // Makes the row's thumbnail now, unless made meanwhile, and tells the
  // view; answers the code of a web picture's failed download, else 0.
  int Make(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= items_.Count() || items_.Kept(static_cast<std::size_t>(row)))
      return 0;
    const int failure = items_.Thumbnail(static_cast<std::size_t>(row)).downloadFailure;
    Changed(row);
    return failure;
  }
  // Asks the helpers for the row's thumbnail, unless it is made or asked
  // for already. A web item's picture is made local here first.
  // Answers the code of a web picture's failed download, else 0.
  int Ask(int row) {
    const auto at = static_cast<std::size_t>(row);
    if (row < 0 || at >= items_.Count() || items_.IsKept(at) || asked_.contains(at)) return 0;
    const page::library::ListItem& item = items_.Item(at);
    std::string local;
    if (const int rc = page::library::ThumbnailSource(owner_.Context(), item, local); rc < 0) {
      page::library::ItemThumbnail failed;
      failed.downloadFailure = rc;
      items_.Keep(at, std::move(failed));
      Changed(row);
      return rc;
    }
    asked_.insert(at);
    maker_.Ask(generation_, at, std::move(local), page::library::IsWebPath(item.path));
    return 0;
  }
  // Forgets the rows asked of the helpers and not begun; answers them.
  std::vector<int> Forget() {
    std::vector<int> rows;
    for (const std::size_t row : maker_.Forget()) {
      asked_.erase(row);
      rows.push_back(static_cast<int>(row));
    }
    return rows;
  }
  // Whether thumbnails wait to be asked for, or asked for are still made
  // or wait to be taken.
  bool Busy() const { return !waiting_.empty() || maker_.Pending() > 0; }
  std::function<void()> onWaiting;

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(items_.Count());
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= items_.Count()) return {};
    const page::library::ListItem& item = items_.Item(static_cast<std::size_t>(index.row()));
    switch (role) {
      case Qt::DisplayRole: return Q(item.title);
      case Qt::ToolTipRole: return ToolTip(index.row(), item);
      case kPathRole: return PathData(item.path);
      case Qt::DecorationRole: return Picture(index.row(), item);
      default: return {};
    }
  }
  QStringList mimeTypes() const override { return {QString::fromLatin1(kLibraryItemMime)}; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    if (indexes.isEmpty()) return nullptr;
    return new LibraryDragData(PathOf(indexes.front().data(kPathRole)), S(indexes.front().data(Qt::DisplayRole).toString()));
  }

 private:
  // A made thumbnail with its overlays, drawn once and kept in the shared
  // pixmap cache (bounded) while the window shows it.
  QPixmap Picture(int row, const page::library::ListItem& item) const {
    auto& items = const_cast<page::library::LibraryItemModel&>(items_);
    const page::library::ItemThumbnail* made = items.Kept(static_cast<std::size_t>(row));
    if (made == nullptr) {
      Wait(row);
      return owner_.WaitingThumbnail(item);
    }
    const QString key = QStringLiteral("pennet-lib-%1-%2-%3").arg(reinterpret_cast<quintptr>(this)).arg(generation_).arg(row);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
      pixmap = owner_.ShownThumbnail(item, *made);
      QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
  }

  void Changed(int row) {
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole});
  }
  // Keeps what the helpers made for the list shown now.
  void TakeMade() {
    takeQueued_ = false;
    for (page::library::ThumbnailMaker::Made& made : maker_.TakeMade()) {
      if (made.listing != generation_) continue;
      asked_.erase(made.row);
      if (items_.Keep(made.row, std::move(made.thumbnail))) Changed(static_cast<int>(made.row));
    }
  }
  // The title; for a web picture that could not be had, the reason too.
  QString ToolTip(int row, const page::library::ListItem& item) const {
    const page::library::ItemThumbnail* made =
        items_.IsKept(static_cast<std::size_t>(row))
            ? const_cast<page::library::LibraryItemModel&>(items_).Kept(static_cast<std::size_t>(row))
            : nullptr;
    if (made == nullptr || made->downloadFailure >= 0) return Q(item.title);
    return Q(item.title) + QLatin1Char('\n') + Q(page::ErrorMessageOfCode(made->downloadFailure));
  }

  CLibBar& owner_;
  page::library::LibraryItemModel items_;
  mutable std::vector<int> waiting_;
  std::unordered_set<std::size_t> asked_;  // rows asked of the helpers, not yet kept
  quint64 generation_ = 0;
  std::atomic<bool> takeQueued_{false};
  // Last: destroyed first, its helpers ended before the rest goes.
  page::library::ThumbnailMaker maker_;
};

CLibList::CLibList(CLibBar& owner, QWidget* parent)
    : QListView(parent), owner_(owner), model_(new LibraryListModel(owner, this)), thumbnailTimer_(new QTimer(this)) {
  setModel(model_);
  setViewMode(QListView::IconMode);
  setIconSize(QSize(kThumbSize, kThumbSize));
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  // Every item takes the grid's cell: the layout never asks each item its size.
  setUniformItemSizes(true);
  setLayoutMode(QListView::Batched);
  setBatchSize(1000);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setWordWrap(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, QColor(240, 240, 240));
  setPalette(colours);
  thumbnailTimer_->setSingleShot(true);
  connect(thumbnailTimer_, &QTimer::timeout, this, &CLibList::MakeSomeThumbnails);
  model_->onWaiting = [this] { thumbnailTimer_->start(0); };
  connect(this, &QListView::doubleClicked, this, &CLibList::OnDoubleClick);
}

CLibList::~CLibList() = default;

int CLibList::count() const { return model_->rowCount({}); }
QModelIndex CLibList::Row(int row) const { return model_->index(row); }
QString CLibList::Text(int row) const { return model_->index(row).data(Qt::DisplayRole).toString(); }
std::string CLibList::Path(int row) const { return PathOf(model_->index(row).data(kPathRole)); }
const page::library::LibraryItemModel& CLibList::Items() const { return model_->Items(); }
bool CLibList::MakingThumbnails() const { return model_->Busy(); }

void CLibList::ShowFolder(const std::string& folder) {
  if (!folder.empty()) folder_ = folder;
  std::vector<page::library::ListItem> items;
  if (!folder_.empty()) {
    const page::AppPrefs* prefs = Prefs();
    // The gaps grow with the screen's dots per inch.
    const int gapH = LibraryIconGap(prefs != nullptr ? prefs->mListGapH : 4, logicalDpiX());
    const int gapV = LibraryIconGap(prefs != nullptr ? prefs->mListGapV : 34, logicalDpiY());
    setGridSize(QSize(kThumbSize + gapH + 16, kThumbSize + gapV));
    if (page::library::IsWebPath(folder_)) {
      if (const int rc = page::library::ReadIndexFile(owner_.Context(), folder_, items); rc < 0)
        owner_.ReportFolderFailure(folder_, rc);
    } else {
      items = page::library::ListFolderItems(owner_.Context(), page::PnGlobal::Get(), folder_);
    }
  }
  thumbnailTimer_->stop();
  model_->Show(std::move(items));
  scrollToTop();
}

void CLibList::MakeSomeThumbnails() {
  // A web picture's download turns the event loop while its progress shows:
  // the rows wait until it ends rather than start another download inside
  // it (and the same picture again, each one holding the one below).
  // So do they while a failure is told: its message turns the loop too.
  if (owner_.Downloading() || asking_) {
    thumbnailTimer_->start(kWaitForDownloadMs);
    return;
  }
  const QScopedValueRollback<bool> asking(asking_, true);
  // Only rows still in sight (a list not shown has all in sight) go to the
  // helpers, those asked before and not begun asked again first: rows
  // scrolled past are asked for again when they come back. Asking costs
  // the window nothing but a web picture's download.
  const QRect shown = viewport()->rect();
  std::vector<int> rows = model_->Forget();
  for (const int row : model_->TakeWaiting()) rows.push_back(row);
  for (const int row : rows)
    if (!isVisible() || visualRect(model_->index(row)).intersects(shown)) ReportThumbnailFailure(row, model_->Ask(row));
}

void CLibList::MakeWaitingThumbnails() {
  const QScopedValueRollback<bool> asking(asking_, true);
  const QRect shown = viewport()->rect();
  std::vector<int> rows = model_->Forget();
  for (const int row : model_->TakeWaiting()) rows.push_back(row);
  while (!rows.empty()) {
    for (const int row : rows)
      if (!isVisible() || visualRect(model_->index(row)).intersects(shown)) ReportThumbnailFailure(row, model_->Make(row));
    rows = model_->TakeWaiting();
  }
  thumbnailTimer_->stop();
}

// A web item whose picture could not be had says why as soon as its
// download ended, naming itself, before the next row's download begins.
void CLibList::ReportThumbnailFailure(int row, int code) {
  if (code >= 0 || row < 0 || row >= count()) return;
  const page::library::ListItem& item = model_->Items().Item(static_cast<std::size_t>(row));
  owner_.ReportItemFailure(item.title, item.path, code);
}

// Folders (search results) are not dragged; materials go as their path.
void CLibList::startDrag(Qt::DropActions /*actions*/) {
  const QModelIndex item = currentIndex();
  if (!item.isValid() || platform::IsDirectory(PathOf(item.data(kPathRole)))) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(model_->mimeData({item}));
  drag->setPixmap(item.data(Qt::DecorationRole).value<QPixmap>().scaled(kThumbSize / 2, kThumbSize / 2));
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// A folder opens in its page; a material opens in the middle of the active
// page, which takes the request on its next timer tick.
void CLibList::OnDoubleClick(const QModelIndex& index) {
  if (!index.isValid()) return;
  const std::string path = PathOf(index.data(kPathRole));
  if (platform::IsDirectory(path)) {
    owner_.OpenPath(path, false);
    return;
  }
  RequestItem(path, S(index.data(Qt::DisplayRole).toString()), page::PnGlobal::kLibInsert);
}

void CLibList::RequestItem(const std::string& path, const std::string& title, int request) {
  page::PnGlobal& global = page::PnGlobal::Get();
  if (global.activeView == nullptr) return;
  global.pendingLibPath = path;
  global.pendingLibTitle = title;
  global.pendingLibApply = 1;
  global.pendingLibRequest = request;
}

void CLibList::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex item = indexAt(event->pos());
  if (!item.isValid()) {
    event->ignore();  // the bar's menu
    return;
  }
  if (page::PnGlobal::Get().activeView == nullptr) return;
  setCurrentIndex(item);
  const std::string path = PathOf(item.data(kPathRole));
  const std::string title = S(item.data(Qt::DisplayRole).toString());
  const std::string kind = page::library::UpperExtension(path);
  QMenu menu(this);
  if (platform::IsDirectory(path)) {
    menu.addAction(QStringLiteral("フォルダを開く"), this, [this, path] { owner_.OpenPath(path, false); });
  } else {
    menu.addAction(QStringLiteral("開く"), this,
                   [this, path, title] { RequestItem(path, title, page::PnGlobal::kLibInsert); });
    if (path.find(folder_) == std::string::npos) {
      menu.addAction(QStringLiteral("１つ上のフォルダを開く"), this,
                     [this, path] { owner_.OpenPath(platform::FolderOf(path), false); });
    } else if (kind == "Z4I" || kind == "Z4H" || kind == "Z4E") {
      menu.addAction(QStringLiteral("選択図形の人物に適用"), this,
                     [this, path, title] { RequestItem(path, title, page::PnGlobal::kLibApply); });
    }
  }
  menu.addAction(QStringLiteral("プロパティ"), this, [this, path] { ShowItemProperties(path); });
  menu.exec(event->globalPos());
}

void CLibList::ShowItemProperties(const std::string& path) {
  std::string local = path;
  if (const int rc = page::PnGlobal::Get().GetWebStore().MakeLocal(local, true); rc < 0) {
    page::ReportErrorCode(rc);
    return;
  }
  ThumbShowFields fields;
  std::string text1, text2;
  platform::Image picture;
  if (platform::IsRegularFile(local) &&
      imaging::ArcLoadFileThumbnail(local, platform::ExtensionOf(local), text1, text2, picture, kThumbSize) == 0)
    fields.thumbnail = std::move(picture);
  fields.title = text1;
  fields.description = text2;
  fields.fileName = platform::FileNameOf(path);
  fields.location = path;
  const std::string kind = page::library::UpperExtension(path);
  if (kind == "Z4T") fields.kind = "一般立体図形";
  else if (kind == "Z4H") fields.kind = "人物立体図形";
  else if (kind == "Z4I") fields.kind = "道具立体図形";
  else if (kind == "Z4E") fields.kind = "ポーズ・表情情報";
  else if (kind == "Z4G") fields.kind = "Pennet図形";
  else if (kind.empty()) fields.kind = "フォルダ";
  else fields.kind = "画像ファイル";
  CThumbShowDialog dialog(fields, this);
  dialog.exec();
}

// ---- the bar --------------------------------------------------------------------

CLibBar::CLibBar(page::WebMaterialStore& store, QWidget* parent, FirstListing firstListing)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("CLibBar"));
  context_.dataFolder = page::PnGlobal::Get().GetDataFolder();
  context_.makeLocal = [this](std::string& path, bool companion) { return store_.MakeLocal(path, companion); };
  context_.keywordUrl = [this](const std::string& url) { store_.AddKeywordUrl(url); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  auto* styleRow = new QHBoxLayout;
  auto* styleGroup = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(kStyles[i].caption));
    button->setToolTip(QString::fromUtf8(kStyles[i].tip));
    button->setCheckable(true);
    button->setObjectName(QStringLiteral("LibStyle%1").arg(i));
    styleGroup->addButton(button, i);
    styleRow->addWidget(button);
    styleButtons_[static_cast<std::size_t>(i)] = button;
  }
  styleRow->addStretch();
  column->addLayout(styleRow);
  auto* pageRow = new QHBoxLayout;
  auto* pageGroup = new QButtonGroup(this);
  for (int i = 0; i < kPageCount; ++i) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(kPages[i].caption));
    button->setToolTip(QString::fromUtf8(kPages[i].tip));
    button->setCheckable(true);
    button->setObjectName(QStringLiteral("LibPage%1").arg(i));
    pageGroup->addButton(button, i);
    pageRow->addWidget(button);
    pageButtons_[static_cast<std::size_t>(i)] = button;
  }
  pageRow->addStretch();
  column->addLayout(pageRow);

  searchBox_ = new QWidget(this);
  auto* searchColumn = new QVBoxLayout(searchBox_);
  searchColumn->setContentsMargins(0, 0, 0, 0);
  auto* searchRow = new QHBoxLayout;
  findCombo_ = new QComboBox(searchBox_);
  findCombo_->setEditable(true);
  findCombo_->lineEdit()->setMaxLength(255);
  findCombo_->setInsertPolicy(QComboBox::NoInsert);
  auto* findButton = new QPushButton(QStringLiteral("検索"), searchBox_);
  searchRow->addWidget(findCombo_, 1);
  searchRow->addWidget(findButton);
  searchColumn->addLayout(searchRow);
  allWords_ = new QRadioButton(QStringLiteral("すべての単語を含む"), searchBox_);
  anyWord_ = new QRadioButton(QStringLiteral("いずれかの単語を含む"), searchBox_);
  searchColumn->addWidget(allWords_);
  searchColumn->addWidget(anyWord_);
  column->addWidget(searchBox_);
  searchBox_->hide();

  splitter_ = new QSplitter(Qt::Vertical, this);
  treeStack_ = new QStackedWidget(splitter_);
  listStack_ = new QStackedWidget(splitter_);
  for (int i = 0; i < kPageCount; ++i) {
    auto* tree = new QTreeWidget(treeStack_);
    tree->setHeaderHidden(true);
    tree->setObjectName(QStringLiteral("LibTree%1").arg(i));
    treeStack_->addWidget(tree);
    trees_[static_cast<std::size_t>(i)] = tree;
    auto* list = new CLibList(*this, listStack_);
    list->setObjectName(QStringLiteral("LibList%1").arg(i));
    listStack_->addWidget(list);
    lists_[static_cast<std::size_t>(i)] = list;
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, i] { OnSelectionChanged(i); });
    connect(tree, &QTreeWidget::itemExpanded, this, &CLibBar::OnItemExpanded);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint& at) { MakeContextMenu()->exec(tree->mapToGlobal(at)); });
  }
  const page::AppPrefs* prefs = Prefs();
  // The tree's height (stacked) or width (side by side) is kept for the next start.
  connect(splitter_, &QSplitter::splitterMoved, this, [this](int position) {
    if (page::AppPrefs* p = Prefs()) {
      if (splitter_->orientation() == Qt::Horizontal)
        p->mSepaPosX = std::max(position, kMinSepaX);
      else
        p->mSepaPosY = std::max(position, kMinSepaY);
    }
  });
  column->addWidget(splitter_, 1);
  ApplyLayout();

  // Each page's tree is listed when the page is first shown (page 0 below):
  // the computer page alone lists two levels of the home folder and of /.
  connect(pageGroup, &QButtonGroup::idClicked, this, &CLibBar::ShowPage);
  connect(styleGroup, &QButtonGroup::idClicked, this, &CLibBar::SetPersonStyle);
  connect(findButton, &QPushButton::clicked, this, &CLibBar::RunSearch);
  connect(findCombo_->lineEdit(), &QLineEdit::returnPressed, this, &CLibBar::RunSearch);
  connect(allWords_, &QRadioButton::clicked, this, [] {
    if (page::AppPrefs* p = Prefs()) p->mFindRadioInd = 0;
  });
  connect(anyWord_, &QRadioButton::clicked, this, [] {
    if (page::AppPrefs* p = Prefs()) p->mFindRadioInd = 1;
  });
  const int style = prefs != nullptr ? prefs->mHumanAtm : 1;
  styleButtons_[static_cast<std::size_t>(std::clamp(style, 0, 2))]->setChecked(true);
  ((prefs != nullptr && prefs->mFindRadioInd == 1) ? anyWord_ : allWords_)->setChecked(true);
  // Opening on page 0 is no choice of the user's: the page the last run
  // ended on stays in the preferences for RestoreLibraryState.
  if (firstListing == FirstListing::kNow) EnsurePageListed(0);
  TurnToPage(0);
}

CLibBar::~CLibBar() = default;

// A bar wider than high shows tree and list side by side, else stacked; the
// tree keeps the size last chosen for that layout.
void CLibBar::ApplyLayout() {
  const bool sideBySide = width() >= height();
  const page::AppPrefs* prefs = Prefs();
  const Qt::Orientation orientation = sideBySide ? Qt::Horizontal : Qt::Vertical;
  const int tree = sideBySide ? std::max(prefs != nullptr ? prefs->mSepaPosX : 200, kMinSepaX)
                              : std::max(prefs != nullptr ? prefs->mSepaPosY : 200, kMinSepaY);
  if (splitter_->orientation() == orientation && layoutApplied_) return;
  splitter_->setOrientation(orientation);
  const int extent = (sideBySide ? splitter_->width() : splitter_->height()) - splitter_->handleWidth();
  splitter_->setSizes({tree, std::max(extent - tree, 1)});
  // Sizes set before the bar is shown only hold until it gets its size.
  layoutApplied_ = isVisible();
}

void CLibBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ApplyLayout();
}

bool CLibBar::Downloading() const { return store_.Downloading(); }

void CLibBar::ReportFolderFailure(const std::string& folder, int code) {
  // A download the user cancelled needs no word.
  if (code < 0 && code != page::kResultCancelled && reportedFolders_.insert(folder).second)
    page::ReportFileErrorCode(code, folder);
}

void CLibBar::ReportItemFailure(const std::string& title, const std::string& address, int code) {
  // The item as the library shows it, with its address, as a failed drop
  // names it.
  if (code < 0 && code != page::kResultCancelled && reportedItems_.insert(address).second)
    page::ReportFileErrorCode(code, title + " (" + address + ")");
}

QPixmap CLibBar::Thumbnail(const std::string& path, bool link) const {
  const page::library::ListItem item{{}, path, link};
  return ShownThumbnail(item, page::library::MakeItemThumbnail(context_, item));
}

namespace {

QPixmap PixmapOf(const platform::Image& picture) { return QPixmap::fromImage(platform::QtView(picture).copy()); }

}  // namespace

QPixmap CLibBar::ShownThumbnail(const page::library::ListItem& item, const page::library::ItemThumbnail& made) const {
  QPixmap pixmap = made.picture.IsNull() ? FallbackPicture(platform::IsDirectory(item.path)) : PixmapOf(made.picture);
  if (made.downloadFailure < 0) DrawFailureMark(pixmap);
  DrawOverlays(pixmap, item.path, item.link, made.text);
  return pixmap;
}

QPixmap CLibBar::WaitingThumbnail(const page::library::ListItem& item) const {
  // One per kind of mark, drawn once: a folder of thousands waits on a few.
  const QString key = QStringLiteral("pennet-lib-waiting-%1-%2-%3")
                          .arg(Q(page::library::UpperExtension(item.path)))
                          .arg(item.link ? 1 : 0)
                          .arg(page::library::IsWebPath(item.path) ? 1 : 0);
  QPixmap pixmap;
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = FallbackPicture(false);
    DrawOverlays(pixmap, item.path, item.link, {});
    QPixmapCache::insert(key, pixmap);
  }
  return pixmap;
}

// The kind mark at the bottom right, the web or link mark at the top left,
// and with "new" signs on, each "<N1>".."<N3>" tag of the thumbnail text as
// its sign at the top right.
void CLibBar::DrawOverlays(QPixmap& pixmap, const std::string& path, bool link, const std::string& text) const {
  if (!overlaysLoaded_) {
    const std::string skins = page::PnGlobal::Get().GetSkinFolder();
    for (int i = 0; i < kOverlayCount; ++i)
      overlays_[static_cast<std::size_t>(i)].load(Q(platform::JoinPath(skins, kOverlayFiles[i])));
    overlaysLoaded_ = true;
  }
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  auto draw = [&](int overlay, int x, int y, int size) {
    const QImage& picture = overlays_[static_cast<std::size_t>(overlay)];
    if (!picture.isNull()) painter.drawImage(QRect(x, y, size, size), picture);
  };
  const int kind = KindOverlay(page::library::UpperExtension(path));
  if (kind >= 0) draw(kind, CLibList::kThumbSize - kMarkSize, CLibList::kThumbSize - kMarkSize, kMarkSize);
  if (page::library::IsWebPath(path))
    draw(kOverlayWeb, 0, 0, kMarkSize);
  else if (link)
    draw(kOverlayLink, 0, 0, kMarkSize);
  const page::AppPrefs* prefs = Prefs();
  if (prefs == nullptr || prefs->mShowNewFile == 0) return;
  for (int k = 1; k <= 3; ++k)
    if (text.find("<N" + std::to_string(k) + ">") != std::string::npos)
      draw(kOverlayNew1 + k - 1, CLibList::kThumbSize - kNewMarkSize, 0, kNewMarkSize);
}

QPixmap LocalFileThumbnail(const std::string& path, std::string* text) {
  page::library::ItemThumbnail made = page::library::MakeItemThumbnail({}, {{}, path, false});
  if (made.picture.IsNull()) return FallbackPicture(platform::IsDirectory(path));
  if (text != nullptr) *text = std::move(made.text);
  return PixmapOf(made.picture);
}

void CLibBar::FillPageTree(int page) {
  QTreeWidget* tree = Tree(page);
  tree->clear();
  if (page == kSearchPage) return;
  if (page == kComputerPage) {
    const char* home = std::getenv("HOME");
    const std::string homeFolder = home != nullptr ? home : "/";
    auto* user = new QTreeWidgetItem(tree, {Q(platform::FileNameOf(homeFolder))});
    user->setData(0, kPathRole, PathData(homeFolder));
    AddChildren(user, homeFolder, true);
    auto* root = new QTreeWidgetItem(tree, {QStringLiteral("コンピュータ")});
    root->setData(0, kPathRole, PathData("/"));
    AddChildren(root, "/", true);
    return;
  }
  const std::string category =
      platform::JoinPath(context_.dataFolder, page::library::kCategories[static_cast<std::size_t>(page)]);
  AddChildren(tree->invisibleRootItem(), category, true);
}

// The item's folders, and with `recurse` theirs: two levels, the next one
// added when a folder opens. A web folder's own folders are fetched only
// when the user opens it: a server that is slow or says nothing must not
// hold the start or the other folders.
void CLibBar::AddChildren(QTreeWidgetItem* parent, const std::string& folder, bool recurse) {
  std::vector<page::library::TreeEntry> entries;
  int rc = 0;
  const bool listed = page::library::ListTreeChildren(context_, folder, entries, rc);
  if (!listed && rc == page::kResultCancelled && parent->treeWidget() != nullptr &&
      parent != parent->treeWidget()->invisibleRootItem()) {
    // Stopped by the user: closed again, and fetched when next opened.
    parent->setExpanded(false);
    return;
  }
  if (!listed) ReportFolderFailure(folder, rc);
  parent->setData(0, kFilledRole, true);
  if (parent->treeWidget() != nullptr && parent != parent->treeWidget()->invisibleRootItem())
    parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // The style reads its icon files on every call: once for the bar.
  if (folderIcon_.isNull()) {
    folderIcon_ = style()->standardIcon(QStyle::SP_DirIcon);
    linkIcon_ = style()->standardIcon(QStyle::SP_FileLinkIcon);
  }
  for (const page::library::TreeEntry& entry : entries) {
    auto* item = new QTreeWidgetItem(parent, {Q(entry.title)});
    item->setData(0, kPathRole, PathData(entry.path));
    item->setIcon(0, entry.image == page::library::kImageLink ? linkIcon_ : folderIcon_);
    if (page::library::IsWebPath(entry.path))
      item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);  // may hold folders: filled when opened
    else if (recurse)
      AddChildren(item, entry.path, false);
  }
}

// An opened folder shows its own folders with theirs (local ones) below.
void CLibBar::OnItemExpanded(QTreeWidgetItem* item) {
  if (refilling_) return;
  if (!item->data(0, kFilledRole).toBool()) AddChildren(item, PathOf(item->data(0, kPathRole)), false);
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    const std::string path = PathOf(child->data(0, kPathRole));
    if (!child->data(0, kFilledRole).toBool() && !page::library::IsWebPath(path)) AddChildren(child, path, false);
  }
}

void CLibBar::OnSelectionChanged(int page) {
  if (refilling_) return;
  const QList<QTreeWidgetItem*> selected = Tree(page)->selectedItems();
  if (selected.isEmpty()) return;
  const std::string path = PathOf(selected.front()->data(0, kPathRole));
  List(page)->ShowFolder(path);
  if (page < 4 && !page::library::IsWebPath(path))
    if (page::AppPrefs* prefs = Prefs()) prefs->mLastPath[static_cast<std::size_t>(page)] = path;
}

void CLibBar::EnsurePageListed(int page) {
  const auto at = static_cast<std::size_t>(page);
  if (listed_[at]) return;
  listed_[at] = true;
  refilling_ = true;
  FillPageTree(page);
  refilling_ = false;
  // A folder reopened for a page not shown then is selected now.
  if (!waitingPaths_[at].empty()) {
    const std::string path = std::exchange(waitingPaths_[at], {});
    OpenPath(path, true);
  }
}

void CLibBar::ShowPage(int page) {
  if (page < 0 || page >= kPageCount) return;
  EnsurePageListed(page);
  TurnToPage(page);
  if (page::AppPrefs* prefs = Prefs()) prefs->mLastBtnInd = page;
}

void CLibBar::ListShownPage() { EnsurePageListed(currentPage_); }

void CLibBar::TurnToPage(int page) {
  currentPage_ = page;
  pageButtons_[static_cast<std::size_t>(page)]->setChecked(true);
  treeStack_->setCurrentIndex(page);
  listStack_->setCurrentIndex(page);
  treeStack_->setVisible(page != kSearchPage);
  searchBox_->setVisible(page == kSearchPage);
}

void CLibBar::SetPersonStyle(int style) {
  if (page::AppPrefs* prefs = Prefs()) prefs->mHumanAtm = style;
  styleButtons_[static_cast<std::size_t>(style)]->setChecked(true);
  if (!List(1)->Folder().empty()) List(1)->ShowFolder({});
}

void CLibBar::Refresh() {
  if (currentPage_ == kSearchPage) {
    RebuildSearchIndex();
    return;
  }
  // Asked afresh: a web folder that failed before may say so again. The
  // pages not shown are listed again when next shown.
  reportedFolders_.clear();
  reportedItems_.clear();
  for (int i = 0; i < kPageCount; ++i) {
    listed_[static_cast<std::size_t>(i)] = false;
    Tree(i)->clear();
  }
  EnsurePageListed(currentPage_);
}

std::unique_ptr<QMenu> CLibBar::MakeContextMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(currentPage_ == kSearchPage ? QStringLiteral("検索インデックスを再作成")
                                              : QStringLiteral("最新の情報に更新"),
                  this, &CLibBar::Refresh);
  return menu;
}

// Anywhere on the bar that has no menu of its own (the search box, a list's
// empty space): the page's menu.
void CLibBar::contextMenuEvent(QContextMenuEvent* event) { MakeContextMenu()->exec(event->globalPos()); }

bool CLibBar::SelectTreePath(int page, const std::string& root, const std::string& path) {
  QTreeWidget* tree = Tree(page);
  QTreeWidgetItem* parent = tree->invisibleRootItem();
  std::string at = root;
  std::string rest = path.size() > root.size() ? path.substr(root.size() + 1) : std::string();
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string component = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    at = platform::JoinPath(at, component);
    QTreeWidgetItem* found = nullptr;
    if (parent != tree->invisibleRootItem()) parent->setExpanded(true);
    for (int i = 0; i < parent->childCount() && found == nullptr; ++i)
      if (PathOf(parent->child(i)->data(0, kPathRole)) == at) found = parent->child(i);
    if (found == nullptr) return false;
    if (rest.empty()) {
      tree->setCurrentItem(found);
      return true;
    }
    parent = found;
  }
  return false;
}

void CLibBar::OpenPath(const std::string& path, bool keepPage) {
  std::string root;
  const int page = page::library::FindPageOfPath(context_.dataFolder, path, root);
  if (path.empty() || page < 0) return;
  if (keepPage && !listed_[static_cast<std::size_t>(page)]) {
    waitingPaths_[static_cast<std::size_t>(page)] = path;
    return;
  }
  if (!keepPage) ShowPage(page);
  SelectTreePath(page, root, path);
}

void CLibBar::RestoreLibraryState() {
  if (const page::AppPrefs* prefs = Prefs()) {
    for (const std::string& path : prefs->mLastPath)
      if (!page::library::IsWebPath(path)) OpenPath(path, true);
    ShowPage(prefs->mLastBtnInd);
  }
}

}  // namespace app
