/*
 * Builds the composer's part pages. For each of the four part kinds it makes a page button, a
 * folder tree and an icon list, and puts the tree and the list into two stacked widgets at the
 * same index, so ShowPage switches both at once. Choosing a tree node lists that folder's files in
 * the page's list. A left press on a list item becomes a request signal, which the container
 * forwards unchanged. The item page's replace/add menu goes through a process-wide chooser that
 * can be swapped out, and every tree is filled to a fixed depth while the container is built.
 */
#include "app/composer/CLibMixContain.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/base/AppStrings.h"
#include "app/library/CLibBar.h"
#include "page/library/LibraryFiles.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"

namespace app {

namespace {

// Object-name bases: each page button, tree and list is named by its base plus the page index, so
// the hair tree (page 2) is named "10022".
constexpr int kPageCommand = 10010;
constexpr int kTreeId = 10020;
constexpr int kListId = 10030;
// Holds the full folder or file path on tree and list items; it has the same value as
// CLibMixList::kPathRole.
constexpr int kPathRole = Qt::UserRole + 1;
// The part folders, page by page.
constexpr const char* kPartFolders[CLibMixContain::kPageCount] = {"BodyMix/Body", "BodyMix/Head", "BodyMix/Hair",
                                                                  "BodyMix/Item"};
// Subfolders are shown this deep at once: the part folders are small.
constexpr int kTreeDepth = 3;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Shows the item menu at a global point and blocks until it closes: 0 for replace, 1 for add, -1
// when dismissed.
int ChooseFromMenu(const QPoint& where) {
  QMenu menu;
  QAction* replace = menu.addAction(QStringLiteral("入れ替え"));
  QAction* add = menu.addAction(QStringLiteral("追加"));
  QAction* chosen = menu.exec(where);
  return chosen == replace ? 0 : chosen == add ? 1 : -1;
}

// A function-local static, so the chooser exists on first use; SetMenuChooser writes through this
// reference.
CLibMixContain::MenuChooser& Chooser() {
  static CLibMixContain::MenuChooser chooser = ChooseFromMenu;
  return chooser;
}

}  // namespace

// An empty chooser puts the real menu back, so Chooser() never holds an empty function when
// PressItem calls it.
CLibMixContain::MenuChooser CLibMixContain::SetMenuChooser(MenuChooser chooser) {
  MenuChooser previous = std::move(Chooser());
  Chooser() = chooser ? std::move(chooser) : MenuChooser(ChooseFromMenu);
  return previous;
}

// ---- the lists -------------------------------------------------------------------------------

CLibMixList::CLibMixList(int partKind, QWidget* parent) : QListWidget(parent), partKind_(partKind) {
  setObjectName(QString::number(kListId + partKind));
  setViewMode(QListView::IconMode);
  setIconSize(QSize(CLibList::kThumbSize, CLibList::kThumbSize));
  // Cells are the thumbnail plus 16 by 24 pixels; with 70-pixel thumbnails that is 86 x 94.
  setGridSize(QSize(CLibList::kThumbSize + 16, CLibList::kThumbSize + 24));
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(true);
}

// Rebuilds the list on every call, so the previous folder's items are gone first; each item keeps
// its path in kPathRole so that a press can report it.
void CLibMixList::ShowFolder(const std::string& folder) {
  clear();
  page::library::LibraryContext context;
  context.dataFolder = page::PnGlobal::Get().GetDataFolder();
  for (const page::library::ListItem& entry :
       page::library::ListFolderItems(context, page::PnGlobal::Get(), folder)) {
    auto* item = new QListWidgetItem(QIcon(LocalFileThumbnail(entry.path)), Q(entry.title), this);
    item->setData(kPathRole, Q(entry.path));
  }
}

void CLibMixList::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first, so the item is selected before the request goes out; presses on
  // empty space send nothing.
  QListWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if (QListWidgetItem* item = itemAt(event->position().toPoint())) PressItem(item);
}

// The request is operation * 10 + partKind: adding on the item page (kind 3) gives 1 * 10 + 3 =
// 13, and replacing hair (kind 2) gives 2. Only kind 3 asks; every other page always replaces.
void CLibMixList::PressItem(QListWidgetItem* item) {
  const QString path = item->data(kPathRole).toString();
  int operation = 0;
  if (partKind_ == 3) {
    // The menu is anchored at the item's centre, mapped from viewport to global coordinates; a
    // negative answer sends no request.
    operation = Chooser()(viewport()->mapToGlobal(visualItemRect(item).center()));
    if (operation < 0) return;
  }
  emit sigPartChosen(operation * 10 + partKind_, path);
}

// ---- the pages -------------------------------------------------------------------------------

CLibMixContain::CLibMixContain(const std::string& dataFolder, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(0);
  pageButtons_ = new QButtonGroup(this);
  treeStack_ = new QStackedWidget(this);
  listStack_ = new QStackedWidget(this);
  // The button group id, both stack indices and the list's part kind are all i, so a page number
  // means the same thing everywhere.
  for (int i = 0; i < kPageCount; ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(kPageCommand + i));
    button->setText(Q(LoadAppString(kStrMixPageCaption + i)));
    button->setToolTip(Q(LoadAppString(kStrMixPageTip + i)));
    button->setCheckable(true);
    button->setMinimumWidth(43);
    pageButtons_->addButton(button, i);
    buttons->addWidget(button);

    auto* tree = new QTreeWidget(this);
    tree->setObjectName(QString::number(kTreeId + i));
    tree->setHeaderHidden(true);
    trees_[static_cast<std::size_t>(i)] = tree;
    treeStack_->addWidget(tree);
    auto* list = new CLibMixList(i, this);
    lists_[static_cast<std::size_t>(i)] = list;
    listStack_->addWidget(list);
    connect(list, &CLibMixList::sigPartChosen, this, &CLibMixContain::sigPartChosen);
    // Only a non-null current item is listed; the lambda holds the list pointer, and both widgets
    // are children of this container.
    connect(tree, &QTreeWidget::currentItemChanged, this, [list](QTreeWidgetItem* current) {
      if (current != nullptr) list->ShowFolder(current->data(0, kPathRole).toString().toStdString());
    });
    // Filled after the connection is made, so that setting the root current in FillPageTree
    // already lists the page's own folder.
    FillPageTree(i, platform::JoinPath(dataFolder, kPartFolders[i]));
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  layout->addWidget(treeStack_, 1);
  // The list gets three times the tree's share of the height.
  layout->addWidget(listStack_, 3);
  connect(pageButtons_, &QButtonGroup::idClicked, this, &CLibMixContain::ShowPage);
  // The button group is exclusive by default, so checking page 0's button leaves only that one
  // checked.
  ShowPage(0);
}

void CLibMixContain::ShowPage(int page) {
  // Out-of-range pages are ignored, and nothing changes.
  if (page < 0 || page >= kPageCount) return;
  currentPage_ = page;
  pageButtons_->button(page)->setChecked(true);
  treeStack_->setCurrentIndex(page);
  listStack_->setCurrentIndex(page);
}

void CLibMixContain::FillPageTree(int page, const std::string& folder) {
  QTreeWidget* tree = Tree(page);
  // The root shows the page caption and keeps the full folder path, which is dataFolder joined
  // with the part folder.
  auto* root = new QTreeWidgetItem(tree, QStringList{Q(LoadAppString(kStrMixPageCaption + page))});
  root->setData(0, kPathRole, Q(folder));
  AddChildren(root, folder, 1);
  tree->expandAll();
  // The page's own folder is listed from the start.
  tree->setCurrentItem(root);
}

void CLibMixContain::AddChildren(QTreeWidgetItem* parent, const std::string& folder, int depth) {
  // The root's children are depth 1, so three levels below the root are shown; when a listing
  // fails, that node simply gets no children.
  if (depth > kTreeDepth) return;
  page::library::LibraryContext context;
  context.dataFolder = page::PnGlobal::Get().GetDataFolder();
  std::vector<page::library::TreeEntry> entries;
  int result = 0;
  if (!page::library::ListTreeChildren(context, folder, entries, result)) return;
  for (const page::library::TreeEntry& entry : entries) {
    auto* item = new QTreeWidgetItem(parent, QStringList{Q(entry.title)});
    item->setData(0, kPathRole, Q(entry.path));
    AddChildren(item, entry.path, depth + 1);
  }
}

}  // namespace app
