// The library bar over the sample library the build makes: its trees and
// thumbnail lists (pictures of the person and pose pages left in the
// test's folder for looking at), a double click turned into the page's request, and a
// drag of a speech balloon dropped onto a page view, which places it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QBuffer>
#include <QComboBox>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <optional>

#include "../imaging/TestHttpServer.h"
#include "../imaging/WebTestSupport.h"
#include "ShellTestSupport.h"
#include "app/library/CLibBar.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "imaging/archive/SArchiver.h"
#include "imaging/http/WebDownloader.h"
#include "page/base/ResultCodes.h"
#include "page/library/WebMaterialStore.h"
#include "page/model/FigureService.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/tracks/STrackLibDrop.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/text/Cp932.h"
#include "support/GoldenImage.h"
#include "support/LookPictures.h"
#include "support/MessageCapture.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

std::string PathOfItem(const QTreeWidgetItem& item) {
  return item.data(0, app::CLibList::kPathRole).toByteArray().toStdString();
}

QStringList Texts(const QTreeWidget& tree) {
  QStringList texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) texts << tree.topLevelItem(i)->text(0);
  return texts;
}

class LibraryBar : public ::testing::Test {
 protected:
  LibraryBar() {
    oldFolder_ = global.GetModuleFolder();
    global.SetInstallRecord(PENNET_BUILD_DIR, "sample");
    bar = std::make_unique<app::CLibBar>(store);
    view.resize(500, 500);
    view.OnInitialUpdate();
  }
  ~LibraryBar() override {
    global.activeView = nullptr;
    global.pendingLibRequest = 0;
    global.pendingLibApply = 0;
    global.SetInstallRecord(oldFolder_, "");
  }
  // Shows the balloons of page 0 and answers their list.
  app::CLibList* ShowBalloons() {
    QTreeWidget* tree = bar->Tree(0);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0) == QStringLiteral("吹き出し")) tree->setCurrentItem(tree->topLevelItem(i));
    return bar->List(0);
  }

  page::PnGlobal& global = page::PnGlobal::Get();
  page::WebMaterialStore store;
  std::unique_ptr<app::CLibBar> bar;
  app::CPennetDoc doc;
  app::CPennetView view{doc};

 private:
  std::string oldFolder_;
};

TEST_F(LibraryBar, ShowsTheSampleLibraryWithThumbnails) {
  EXPECT_EQ(Texts(*bar->Tree(0)), (QStringList{"イラスト", "コマ割り", "シーン", "吹き出し", "小物", "情景"}));
  app::CLibList* list = ShowBalloons();
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->Text(0), QStringLiteral("丸い吹き出し"));
  // A stand-in until the list makes the thumbnail, on the next turn.
  const QImage waiting = list->Row(0).data(Qt::DecorationRole).value<QPixmap>().toImage();
  list->MakeWaitingThumbnails();
  const QPixmap icon = list->Row(0).data(Qt::DecorationRole).value<QPixmap>();
  EXPECT_EQ(icon.size(), QSize(70, 70));
  EXPECT_NE(icon.toImage(), waiting);
  // The page remembers the folder for the next start.
  EXPECT_EQ(global.prefs->mLastPath[0], global.GetDataFolder() + "/Object/吹き出し");
}

TEST_F(LibraryBar, ThePersonAndPosePagesShowTheStandardFigureInTheChosenStyleAndItsPoses) {
  const int savedStyle = global.prefs->mHumanAtm;
  global.prefs->mHumanAtm = 0;
  bar->resize(260, 600);
  bar->OpenPath(global.GetDataFolder() + "/Human/基本人物", false);
  ASSERT_EQ(bar->List(1)->count(), 1);
  EXPECT_EQ(bar->List(1)->Text(0), QStringLiteral("標準人物r"));
  EXPECT_TRUE(shelltest::SaveScreenshot(*bar, "library_bar_persons"));
  bar->OpenPath(global.GetDataFolder() + "/Pose/基本ポーズ", false);
  ASSERT_EQ(bar->List(2)->count(), 4);
  EXPECT_TRUE(shelltest::SaveScreenshot(*bar, "library_bar_poses"));
  global.prefs->mHumanAtm = savedStyle;
}

// A page's tree is listed when the page is first shown, not when the bar
// is made: the computer page lists two levels of the home folder and of /.
// A folder the last run left open on a page not shown is selected when the
// page is first shown.
TEST_F(LibraryBar, APageIsListedWhenFirstShown) {
  EXPECT_TRUE(bar->IsPageListed(0));
  EXPECT_GT(bar->Tree(0)->topLevelItemCount(), 0);
  for (int page = 1; page <= app::CLibBar::kComputerPage; ++page) {
    SCOPED_TRACE(page);
    EXPECT_FALSE(bar->IsPageListed(page));
    EXPECT_EQ(bar->Tree(page)->topLevelItemCount(), 0);
  }
  bar->ShowPage(app::CLibBar::kComputerPage);
  EXPECT_TRUE(bar->IsPageListed(app::CLibBar::kComputerPage));
  EXPECT_EQ(bar->Tree(app::CLibBar::kComputerPage)->topLevelItemCount(), 2) << "the home folder and the computer";
  EXPECT_FALSE(bar->IsPageListed(1));

  const std::array<std::string, 4> savedPaths = global.prefs->mLastPath;
  const int savedPage = global.prefs->mLastBtnInd;
  const std::string poses = global.GetDataFolder() + "/Pose/基本ポーズ";
  global.prefs->mLastPath[2] = poses;
  global.prefs->mLastBtnInd = 0;
  bar->RestoreLibraryState();
  EXPECT_FALSE(bar->IsPageListed(2)) << "listed before it was shown";
  bar->ShowPage(2);
  ASSERT_TRUE(bar->IsPageListed(2));
  const QList<QTreeWidgetItem*> selected = bar->Tree(2)->selectedItems();
  ASSERT_EQ(selected.size(), 1) << "the last run's folder";
  EXPECT_EQ(selected.front()->text(0), QStringLiteral("基本ポーズ"));
  EXPECT_EQ(bar->List(2)->count(), 4);
  global.prefs->mLastPath = savedPaths;
  global.prefs->mLastBtnInd = savedPage;
}

TEST_F(LibraryBar, ADoubleClickAsksTheActivePageToOpenTheItem) {
  app::CLibList* list = ShowBalloons();
  ASSERT_GT(list->count(), 0);
  emit list->doubleClicked(list->Row(0));
  EXPECT_EQ(global.pendingLibRequest, 0);  // no page to open it in
  global.activeView = &view;
  emit list->doubleClicked(list->Row(0));
  EXPECT_EQ(global.pendingLibRequest, page::PnGlobal::kLibInsert);
  EXPECT_EQ(global.pendingLibApply, 1);
  EXPECT_EQ(platform::FileNameOf(global.pendingLibPath), "丸い吹き出し.z4g");
  EXPECT_EQ(global.pendingLibTitle, "丸い吹き出し");  // what a message about it calls it
}

TEST_F(LibraryBar, ADraggedBalloonIsPlacedWhereItDrops) {
  app::CLibList* list = ShowBalloons();
  ASSERT_GT(list->count(), 0);
  std::unique_ptr<QMimeData> data(list->model()->mimeData({list->Row(0)}));
  ASSERT_TRUE(data->hasFormat(app::kLibraryItemMime));
  EXPECT_EQ(data->data(app::kLibraryTitleMime), QStringLiteral("丸い吹き出し").toUtf8());
  const int before = doc.GetSDoc().GetObjectCount();
  const QPoint at(250, 250);
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(at + QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &move);
  QDropEvent drop(QPointF(at + QPoint(5, 5)), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &drop);
  EXPECT_EQ(doc.GetSDoc().GetObjectCount(), before + 3);  // tail, balloon, text
  EXPECT_TRUE(doc.IsModified());
  doc.SetModifiedFlag(false);
  // A drag that leaves the page places nothing.
  QDragEnterEvent again(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &again);
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&view, &leave);
  EXPECT_EQ(doc.GetSDoc().GetObjectCount(), before + 3);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(global.toolNumber, 0);
  // Other drags (files) are not the page's.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/tmp/x.png")});
  QDragEnterEvent file(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &file);
  EXPECT_FALSE(file.isAccepted());
}

// A bar wider than high puts the tree beside the list; each layout keeps
// the tree size last dragged to for the next start, never below its least.
TEST_F(LibraryBar, WideBarsShowTreeAndListSideBySideWithTheirOwnSplitter) {
  const int keptX = global.prefs->mSepaPosX, keptY = global.prefs->mSepaPosY;
  global.prefs->mSepaPosX = 150;  // below the least width
  global.prefs->mSepaPosY = 120;
  auto* splitter = bar->findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  bar->show();
  bar->resize(700, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(splitter->orientation(), Qt::Horizontal);
  EXPECT_EQ(splitter->sizes().front(), 210);
  emit splitter->splitterMoved(260, 1);
  EXPECT_EQ(global.prefs->mSepaPosX, 260);
  EXPECT_EQ(global.prefs->mSepaPosY, 120);
  bar->resize(260, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(splitter->orientation(), Qt::Vertical);
  EXPECT_EQ(splitter->sizes().front(), 120);
  emit splitter->splitterMoved(40, 1);
  EXPECT_EQ(global.prefs->mSepaPosY, 72);
  EXPECT_EQ(global.prefs->mSepaPosX, 260);
  bar->resize(700, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(splitter->sizes().front(), 260);
  EXPECT_TRUE(shelltest::SaveScreenshot(*bar, "library_bar_wide"));
  global.prefs->mSepaPosX = keptX;
  global.prefs->mSepaPosY = keptY;
}

// The gaps between the list's icons grow with a screen above 96 dpi and
// stay as set below it.
TEST(LibraryBarIcons, GapsGrowWithTheScreensDotsPerInch) {
  const struct {
    int gap, dpi, scaled;
  } cases[] = {{4, 120, 5}, {4, 96, 4}, {34, 144, 51}, {34, 72, 34}, {0, 192, 0}};
  for (const auto& c : cases) EXPECT_EQ(app::LibraryIconGap(c.gap, c.dpi), c.scaled) << c.gap << " at " << c.dpi;
}

// Materials added after the index was built are found only once the search
// page's own command, from the bar's context menu, has rebuilt it.
TEST(LibraryBarSearch, ThePageFourCommandRebuildsTheIndexSoNewFilesAreFound) {
  page::PnGlobal& global = page::PnGlobal::Get();
  const std::string oldFolder = global.GetModuleFolder();
  testsupport::TempDir dir;
  testsupport::ScopedEnv userData("XDG_DATA_HOME", dir.File("user"));
  global.SetInstallRecord(dir.Path(), "d1");
  const std::string furniture = global.GetDataFolder() + "/Object/家具";
  std::filesystem::create_directories(furniture);
  for (const char* name : {"椅子.z4t", "椅子の脚.png"}) testsupport::WriteText(furniture + "/" + name, "x");
  {
    page::WebMaterialStore store;
    app::CLibBar bar(store);
    bar.ShowPage(app::CLibBar::kSearchPage);
    auto* combo = bar.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    auto search = [&] {
      combo->setEditText(QStringLiteral("椅子"));
      bar.RunSearch();
      return bar.List(app::CLibBar::kSearchPage)->count();
    };
    EXPECT_EQ(search(), 2);
    testsupport::WriteText(furniture + "/椅子2.z4t", "x");
    EXPECT_EQ(search(), 2) << "the index is kept for the same installation";
    const std::unique_ptr<QMenu> menu = bar.MakeContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("検索インデックスを再作成"));
    menu->actions().front()->trigger();
    EXPECT_EQ(search(), 3);
    // Other pages offer their trees' refresh instead.
    bar.ShowPage(0);
    EXPECT_EQ(bar.MakeContextMenu()->actions().front()->text(), QStringLiteral("最新の情報に更新"));
  }
  global.SetInstallRecord(oldFolder, "");
}

// Lists the search cannot keep for the next run (no data home, a data
// home's folder others may write, one that cannot be made) are kept in the
// program's own folder for the run: the search finds what it finds, and
// says once, in the program's words, why they are not kept.
TEST(LibraryBarSearch, ListsThatCannotBeKeptAreSaidOnceAndTheSearchStillRuns) {
  page::PnGlobal& global = page::PnGlobal::Get();
  const std::string oldFolder = global.GetModuleFolder();
  testsupport::TempDir dir, tmp;
  const testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  global.SetInstallRecord(dir.Path(), "d1");
  const std::string furniture = global.GetDataFolder() + "/Object/家具";
  std::filesystem::create_directories(furniture);
  for (const char* name : {"椅子.z4t", "椅子の脚.png"}) testsupport::WriteText(furniture + "/" + name, "x");
  const std::string open = dir / "open/Tamarik/PennetFindFolder020";
  std::filesystem::create_directories(open);
  ::chmod(open.c_str(), 0777);
  testsupport::WriteText(dir / "file", "x");
  struct Case {
    const char* name;
    std::string dataHome;  // "" for none
    std::string said;
  };
  const Case cases[] = {
      {"no data home", "", "HOME も XDG_DATA_HOME も設定されていません"},
      {"open to others", dir / "open", "「" + open + "」は、他のユーザーのもの、または他のユーザーが書き込んだり"},
      {"cannot be made", dir / "file", "「" + dir / "file/Tamarik/PennetFindFolder020" + "」を作ることも"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::ScopedEnv home("HOME");
    std::optional<testsupport::ScopedEnv> data;
    if (c.dataHome.empty())
      data.emplace("XDG_DATA_HOME");
    else
      data.emplace("XDG_DATA_HOME", c.dataHome);
    testsupport::MessageCapture messages;
    page::WebMaterialStore store;
    app::CLibBar bar(store);
    bar.ShowPage(app::CLibBar::kSearchPage);
    auto* combo = bar.findChild<QComboBox*>();
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < 2; ++i) {
      combo->setEditText(QStringLiteral("椅子"));
      bar.RunSearch();
      EXPECT_EQ(bar.List(app::CLibBar::kSearchPage)->count(), 2);
    }
    ASSERT_EQ(messages.texts.size(), 1u) << "said once";
    EXPECT_NE(messages.texts[0].find(c.said), std::string::npos) << messages.texts[0];
    EXPECT_NE(messages.texts[0].find("Pennet を終了すると消えます"), std::string::npos) << messages.texts[0];
    const std::string listed = bar.List(app::CLibBar::kSearchPage)->Folder();
    EXPECT_TRUE(listed.starts_with(platform::OwnTempFolder() + "/")) << listed;
    EXPECT_TRUE(std::filesystem::is_empty(open)) << "nothing written into the folder others may write";
  }
  global.SetInstallRecord(oldFolder, "");
}

// A search whose result cannot be written (a folder stands at its name)
// says so, naming the folder, instead of ending without a word.
TEST(LibraryBarSearch, AResultThatCannotBeWrittenIsSaid) {
  page::PnGlobal& global = page::PnGlobal::Get();
  const std::string oldFolder = global.GetModuleFolder();
  testsupport::TempDir dir;
  testsupport::ScopedEnv userData("XDG_DATA_HOME", dir.File("user"));
  global.SetInstallRecord(dir.Path(), "d1");
  std::filesystem::create_directories(global.GetDataFolder() + "/Object");
  const std::string folder = dir / "user/Tamarik/PennetFindFolder020";
  std::filesystem::create_directories(folder + "/" + std::string(page::library::kShortCutFileName));
  {
    testsupport::MessageCapture messages;
    page::WebMaterialStore store;
    app::CLibBar bar(store);
    bar.ShowPage(app::CLibBar::kSearchPage);
    bar.findChild<QComboBox*>()->setEditText(QStringLiteral("椅子"));
    bar.RunSearch();
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("「" + folder + "」に書き込めないため、検索できませんでした。"), std::string::npos)
        << messages.texts[0];
  }
  global.SetInstallRecord(oldFolder, "");
}

// Library files whose thumbnail is a flat picture, with the second text.
std::string MakeMaterial(const testsupport::TempDir& dir, const std::string& name, const std::string& text2,
                         platform::Bgra colour) {
  platform::Image picture(70, 70, 24);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) picture.SetBgra(x, y, colour);
  const std::string path = dir.File(name);
  if (name.ends_with(".png")) {
    EXPECT_TRUE(platform::SaveImageFile(picture, path));
    return path;
  }
  const std::string folder = dir.File(name + ".d");
  std::filesystem::create_directories(folder);
  EXPECT_EQ(imaging::ArcWriteThumbnailFiles(folder, "見本", text2, picture), 0);
  testsupport::WriteText(folder + "/data.Z4T", "scene");
  // A package's kind (big-endian, below -99) and 5 come first.
  EXPECT_EQ(imaging::ArcPackFolderToFile(folder, path, {0xFF, 0xFF, 0xFF, 0x9B, 0, 0, 0, 5}, true), 0);
  return path;
}

// The overlays of the thumbnails: the kind at the bottom right, a link at
// the top left, the "new" signs at the top right only while they are shown.
// One strip is kept as a golden image.
TEST(LibraryBarOverlays, KindLinkAndNewSignsSitInTheirCorners) {
  page::PnGlobal& global = page::PnGlobal::Get();
  testsupport::TempDir dir;
  const platform::Bgra grey{200, 200, 200, 255};
  const struct {
    std::string name, text;
    bool link;
  } items[] = {{"人物.z4h", "", false}, {"道具.z4i", "<N1>", false}, {"ポーズ.z4e", "<N2>", false},
               {"雲.png", "", true},   {"小物.z4t", "<N3>", false}};
  page::WebMaterialStore store;
  app::CLibBar bar(store);
  const int keptNew = global.prefs->mShowNewFile;
  platform::Image strip(70 * 5, 140, 24);
  for (int shown : {0, 1}) {
    global.prefs->mShowNewFile = shown;
    for (int i = 0; i < 5; ++i) {
      const std::string path = MakeMaterial(dir, items[i].name, items[i].text, grey);
      const QImage thumb = bar.Thumbnail(path, items[i].link).toImage().convertToFormat(QImage::Format_RGB888);
      ASSERT_EQ(thumb.size(), QSize(70, 70));
      for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; ++x) {
          const QRgb p = thumb.pixel(x, y);
          strip.SetBgra(70 * i + x, 70 * shown + y,
                        platform::Bgra{static_cast<std::uint8_t>(qBlue(p)), static_cast<std::uint8_t>(qGreen(p)),
                                       static_cast<std::uint8_t>(qRed(p)), 255});
        }
      auto plain = [&](int x, int y) { return strip.GetBgra(70 * i + x, 70 * shown + y) == grey; };
      const bool kind = i < 4;
      EXPECT_EQ(plain(61, 61), !kind) << items[i].name;
      EXPECT_EQ(plain(8, 8), !items[i].link) << items[i].name;
      EXPECT_EQ(plain(53, 17), !(shown && !items[i].text.empty())) << items[i].name;
    }
  }
  global.prefs->mShowNewFile = keptNew;
  EXPECT_TRUE(testsupport::SaveLookPicture(strip, "test-images", "library_overlays"));
  const std::string golden = std::string(PENNET_SOURCE_DIR) + "/tests/app/golden/library_overlays.png";
  if (std::getenv("PENNET_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(platform::FolderOf(golden));
    ASSERT_TRUE(platform::SaveImageFile(strip, golden));
    GTEST_SKIP() << "golden image written to " << golden;
  }
  platform::Image expected;
  ASSERT_TRUE(platform::LoadImageFile(golden, expected)) << golden;
  EXPECT_EQ(testsupport::PixelsOffGolden(strip, expected), 0);
}

// A package's thumbnail picture as another copy may have stored it: 1-, 4-
// and 8-bit pictures (a palette) show the colours the picture reader gives
// them, as 24- and 32-bit ones do, away from the corners the marks take.
TEST(LibraryBarThumbnails, PicturesOfEveryDepthShowTheirColours) {
  testsupport::TempDir dir;
  page::WebMaterialStore store;
  app::CLibBar bar(store);
  for (const int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    const std::string bmp = testsupport::BmpOfKind(70, 70, bits, 40, false);
    platform::Image expected;
    ASSERT_TRUE(platform::LoadImageBytesTrueColour(bmp, expected));
    const std::string folder = dir.File("t" + std::to_string(bits) + ".d");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(imaging::ArcWriteThumbnailBytes(folder, std::string("a"), std::string(), platform::Image(), &bmp), 0);
    testsupport::WriteText(folder + "/data.Z4T", "scene");
    const std::string path = dir.File("t" + std::to_string(bits) + ".z4t");
    ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, {0xFF, 0xFF, 0xFF, 0x9B, 0, 0, 0, 5}, true), 0);
    const QImage thumb = bar.Thumbnail(path, false).toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(thumb.size(), QSize(70, 70));
    int differing = 0;
    for (int y = 16; y < 54; ++y)
      for (int x = 16; x < 54; ++x) {
        const QRgb p = thumb.pixel(x, y);
        const platform::Bgra e = expected.GetBgra(x, y);
        differing += qRed(p) != e.r || qGreen(p) != e.g || qBlue(p) != e.b;
      }
    EXPECT_EQ(differing, 0);
  }
}

// A library whose material page links to web folders on a loopback server:
// one whose server takes the request and says nothing, one without an
// index, one with an index naming a folder.
class WebLibraryBar : public ::testing::Test {
 protected:
  WebLibraryBar() {
    oldFolder_ = global.GetModuleFolder();
    global.SetInstallRecord(install.Path(), "web");
    const std::string objects = install.File("Kordex_Lib/Object");
    std::filesystem::create_directories(objects + "/小物");
    Link(objects + "/沈黙.Z4J", server.Url("/silent/"));
    Link(objects + "/索引なし.Z4J", server.Url("/noindex/"));
    Link(objects + "/ウェブ.Z4J", server.Url("/good/"));
    imaging_test::TestReply silent;
    silent.silent = true;
    server.Set("/silent/indexsozai.txt", silent);
    imaging_test::TestReply index;
    index.body = *platform::Utf8ToCp932("下の階\r\nsub.DIR\r\n");
    server.Set("/good/indexsozai.txt", index);
  }
  ~WebLibraryBar() override {
    page::SetLibraryLocalHook({});
    global.activeView = nullptr;
    global.SetInstallRecord(oldFolder_, "");
  }
  static void Link(const std::string& file, const std::string& url) { testsupport::WriteText(file, url + "\r\n"); }
  // A page whose library drops fetch web materials through the store, the
  // figure service running while it lives.
  struct WebDropPage {
    explicit WebDropPage(page::WebMaterialStore& store) {
      page::SetLibraryLocalHook([&store](std::string& path, bool companion) { return store.MakeLocal(path, companion); });
      view.resize(400, 400);
      view.OnInitialUpdate();
    }
    struct Service {
      const bool started = page::StartFigureService() == 0;
      ~Service() {
        if (started) page::StopFigureService();
      }
    } service;  // stops after the page is gone
    app::CPennetDoc doc;
    app::CPennetView view{doc};
  };
  // Downloads given up as too slow once a window passes below the slowest
  // rate: a window past the store's quiet 500 ms, so the progress shows.
  static imaging::WebConfig SlowestRateConfig() {
    using namespace std::chrono_literals;
    imaging::WebConfig config = imaging_test::FastConfig();
    config.downloadTimeouts.stall = 5s;
    config.downloadTimeouts.rateWindow = 700ms;
    config.downloadTimeouts.rateBytes = 1000;
    return config;
  }
  // A picture that trickles in, a byte now and then, never silent long.
  static imaging_test::TestReply Trickle() {
    imaging_test::TestReply trickle;
    trickle.patternSize = 2000;
    trickle.pieceSize = 1;
    trickle.pieceDelay = std::chrono::milliseconds(50);
    return trickle;
  }
  QTreeWidgetItem* TopItem(const QString& title) const {
    QTreeWidget* tree = bar->Tree(0);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0) == title) return tree->topLevelItem(i);
    return nullptr;
  }

  page::PnGlobal& global = page::PnGlobal::Get();
  testsupport::TempDir install;
  imaging_test::TestHttpServer server;
  page::WebMaterialStore store{imaging_test::FastConfig()};
  testsupport::MessageCapture messages;
  std::unique_ptr<app::CLibBar> bar;

 private:
  std::string oldFolder_;
};

// The bar comes up without asking any web server (a silent one would hold
// the start until it times out) and without a message; a web folder is
// fetched when it is opened, and one that cannot be listed says so once,
// however often the user looks there (opened again, chosen for the list).
TEST_F(WebLibraryBar, WebFoldersWaitUntilOpenedAndReportAFailureOnce) {
  bar = std::make_unique<app::CLibBar>(store);
  EXPECT_EQ(server.RequestCount(), 0);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(Texts(*bar->Tree(0)), (QStringList{"小物", "ウェブ", "沈黙", "索引なし"}));
  QTreeWidgetItem* missing = TopItem(QStringLiteral("索引なし"));
  QTreeWidgetItem* good = TopItem(QStringLiteral("ウェブ"));
  ASSERT_NE(missing, nullptr);
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(missing->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

  missing->setExpanded(true);
  EXPECT_EQ(server.RequestCount(), 1);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0].rfind(server.Url("/noindex/") + "\n", 0), 0u) << messages.texts[0];
  EXPECT_NE(messages.texts[0].find("-40"), std::string::npos) << messages.texts[0];
  missing->setExpanded(false);
  missing->setExpanded(true);
  bar->Tree(0)->setCurrentItem(missing);
  EXPECT_EQ(messages.texts.size(), 1u);

  good->setExpanded(true);
  ASSERT_EQ(good->childCount(), 1);
  EXPECT_EQ(good->child(0)->text(0), QStringLiteral("下の階"));
  EXPECT_EQ(PathOfItem(*good->child(0)), server.Url("/good/sub/"));
  EXPECT_EQ(messages.texts.size(), 1u);
  // Asked afresh, the folder may say so again when it is looked at.
  bar->Refresh();
  EXPECT_EQ(messages.texts.size(), 1u);
  TopItem(QStringLiteral("索引なし"))->setExpanded(true);
  EXPECT_EQ(messages.texts.size(), 2u);
}

// Opening a web folder whose server says nothing shows the progress of the
// download; cancelling it is no failure: no message, the folder closes and
// is fetched again when next opened.
TEST_F(WebLibraryBar, ACancelledWebFolderSaysNothingAndIsFetchedWhenOpenedAgain) {
  page::WebMaterialStore patient(imaging_test::PatientConfig());
  int shown = 0;
  patient.SetProgressHook([&shown](imaging::WebDownloader& job) {
    ++shown;
    job.cancelFlag.store(1);
  });
  bar = std::make_unique<app::CLibBar>(patient);
  QTreeWidgetItem* silent = TopItem(QStringLiteral("沈黙"));
  ASSERT_NE(silent, nullptr);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    silent->setExpanded(true);
    EXPECT_EQ(shown, attempt);
    EXPECT_FALSE(silent->isExpanded());
    EXPECT_EQ(silent->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  }
  EXPECT_TRUE(messages.texts.empty());
}

// A web folder whose item's picture trickles in, a byte now and then, never
// silent long: the thumbnail's download is given up as too slow once a
// window passes below the slowest rate, and said so once, naming the item,
// in the program's words; the item shows the failure mark, with the reason
// as its tip. The list asks for its rows again while the download's progress
// shows (as the window repaints under the dialog): the picture is still
// asked of the server once, one download and one progress at a time.
TEST_F(WebLibraryBar, APictureTooSlowToArriveSaysWhyOnceAndIsFetchedOnce) {
  page::WebMaterialStore slowStore(SlowestRateConfig());
  imaging_test::TestReply index;
  index.body = *platform::Utf8ToCp932("箱\r\nbox.Z4T\r\n");
  server.Set("/trickle/indexsozai.txt", index);
  server.Set("/trickle/box.JPG", Trickle());
  bar = std::make_unique<app::CLibBar>(slowStore);
  app::CLibList* list = bar->List(0);
  list->ShowFolder(server.Url("/trickle/"));
  ASSERT_EQ(list->count(), 1);
  const QImage waiting = list->Row(0).data(Qt::DecorationRole).value<QPixmap>().toImage();

  int progressShown = 0, nested = 0;
  bool inProgress = false;
  slowStore.SetProgressHook([&](imaging::WebDownloader& job) {
    ++progressShown;
    if (inProgress) ++nested;
    inProgress = true;
    // The dialog's loop: the window draws the list again meanwhile.
    while (job.doneFlag.load() == 0) {
      list->Row(0).data(Qt::DecorationRole);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    inProgress = false;
  });
  list->MakeWaitingThumbnails();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 300);  // a turn that would retry

  EXPECT_EQ(progressShown, 1);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(server.RequestCount(), 2) << "the index and the picture, once each";
  const std::string reason = page::ErrorMessageOfCode(page::kResultDownloadTooSlow);
  EXPECT_NE(reason.find("遅すぎる"), std::string::npos) << reason;
  EXPECT_EQ(messages.texts, std::vector<std::string>{"箱 (" + server.Url("/trickle/box.Z4T") + ")\n" + reason});
  EXPECT_EQ(list->Row(0).data(Qt::ToolTipRole).toString().toStdString(), "箱\n" + reason);
  const QImage failed = list->Row(0).data(Qt::DecorationRole).value<QPixmap>().toImage();
  EXPECT_NE(failed, waiting) << "a failure does not look like a wait";
  const QColor middle = failed.pixelColor(35, 35);
  EXPECT_GT(middle.red(), 150);
  EXPECT_LT(middle.green(), 100);
  // Shown again, the folder tries again and says nothing more.
  list->ShowFolder(server.Url("/trickle/"));
  list->Row(0).data(Qt::DecorationRole);
  list->MakeWaitingThumbnails();
  EXPECT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(progressShown, 2);
}

// A web folder of a good picture, one announced at 2 GB and one that
// trickles in: each that cannot be had says why once, naming itself by its
// title and address, as soon as its own download ended (the refusal at
// once, before the slow one is even asked for), and the good one shows.
TEST_F(WebLibraryBar, EachWebItemThatCannotBeHadSaysWhyOnceByItsNameWhenItsDownloadEnds) {
  page::WebMaterialStore slowStore(SlowestRateConfig());
  imaging_test::TestReply index;
  index.body = *platform::Utf8ToCp932("良い絵\r\ngood.PNG\r\n大きな絵\r\nbig.PNG\r\n遅い絵\r\nslow.PNG\r\n");
  server.Set("/three/indexsozai.txt", index);
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(QColor(20, 40, 200));
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
  imaging_test::TestReply good;
  good.body = png.toStdString();
  server.Set("/three/good.PNG", good);
  imaging_test::TestReply big;
  big.body = png.toStdString();
  big.length = imaging_test::TestReply::Length::kDeclared;
  big.declaredLength = std::uint64_t{2} << 30;
  server.Set("/three/big.PNG", big);
  server.Set("/three/slow.PNG", Trickle());
  bar = std::make_unique<app::CLibBar>(slowStore);
  app::CLibList* list = bar->List(0);
  list->ShowFolder(server.Url("/three/"));
  ASSERT_EQ(list->count(), 3);
  const auto said = [&](const char* title, const char* file, int code) {
    return std::string(title) + " (" + server.Url(std::string("/three/") + file) + ")\n" +
           page::ErrorMessageOfCode(code);
  };
  const std::string bigSaid = said("大きな絵", "big.PNG", page::kResultDownloadTooLarge);
  const std::string slowSaid = said("遅い絵", "slow.PNG", page::kResultDownloadTooSlow);

  std::vector<std::string> toldWhenTheSlowOneShowed;
  int progressShown = 0;
  slowStore.SetProgressHook([&](imaging::WebDownloader& job) {
    ++progressShown;
    toldWhenTheSlowOneShowed = messages.texts;
    while (job.doneFlag.load() == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  });
  // The list asks for its rows as a window showing them would, and makes
  // them on the turns of the event loop.
  for (int row = 0; row < 3; ++row) list->Row(row).data(Qt::DecorationRole);
  const auto made = [&] {
    for (int row = 0; row < 3; ++row)
      if (!list->Items().IsKept(static_cast<std::size_t>(row))) return false;
    return !list->MakingThumbnails();
  };
  ASSERT_TRUE(shelltest::WaitUntil(made));
  EXPECT_EQ(progressShown, 1) << "only the slow one outlasts the quiet time";
  EXPECT_EQ(toldWhenTheSlowOneShowed, std::vector<std::string>{bigSaid});
  EXPECT_EQ(messages.texts, (std::vector<std::string>{bigSaid, slowSaid}));
  EXPECT_EQ(list->Row(0).data(Qt::ToolTipRole).toString(), QStringLiteral("良い絵"));
  EXPECT_EQ(list->Row(2).data(Qt::ToolTipRole).toString().toStdString(),
            "遅い絵\n" + page::ErrorMessageOfCode(page::kResultDownloadTooSlow));
  const QImage goodShown = list->Row(0).data(Qt::DecorationRole).value<QPixmap>().toImage();
  EXPECT_EQ(goodShown.pixelColor(35, 35), QColor(20, 40, 200)) << "the good picture shows";

  // Shown again, the folder tries again and says nothing more.
  list->ShowFolder(server.Url("/three/"));
  for (int row = 0; row < 3; ++row) list->Row(row).data(Qt::DecorationRole);
  ASSERT_TRUE(shelltest::WaitUntil(made));
  EXPECT_EQ(messages.texts.size(), 2u);
}

// A web material that turns out damaged is named as the library shows it,
// with its address, never by the temporary file it was fetched into.
TEST_F(WebLibraryBar, ADamagedWebMaterialIsNamedByItsTitleAndAddress) {
  // The sample library's box, cut short on the way.
  const std::string box = testsupport::ReadText(std::string(PENNET_BUILD_DIR) + "/Kordex_Lib/Object/小物/箱.z4t");
  ASSERT_FALSE(box.empty());
  imaging_test::TestReply damaged;
  damaged.body = box.substr(0, box.size() / 2);
  server.Set("/good/box.z4t", damaged);
  WebDropPage dropPage(store);
  ASSERT_TRUE(dropPage.service.started);
  app::CPennetDoc& doc = dropPage.doc;
  app::CPennetView& view = dropPage.view;
  const std::string url = server.Url("/good/box.z4t");
  struct Case {
    const char* name;
    QByteArray title;    // the title the drag carries; empty for none
    std::string shown;   // the name the message gives
  } cases[] = {
      {"the library's title", QByteArray("箱"), "箱"},
      {"no title: the file's", QByteArray(), "box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.texts.clear();
    app::LibraryDragData data(url, c.title.toStdString());
    const QPoint at(200, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    EXPECT_EQ(doc.GetSDoc().GetObjectCount(), 0);
    ASSERT_EQ(messages.texts.size(), 1u);
    const std::string& text = messages.texts[0];
    EXPECT_EQ(text.rfind(c.shown + " (" + url + ")\n", 0), 0u) << text;
    EXPECT_NE(text.find("-14"), std::string::npos) << text;
    EXPECT_EQ(text.find("PNT"), std::string::npos) << text;
  }
}

// Only the library bar's own drag is a library drop. Another program's
// drag of the library's format, naming a material on a web server, a
// local material or a page, is ignored: nothing is asked of the server,
// placed or reported. The bar's own drag of the same material is placed.
TEST_F(WebLibraryBar, AnotherProgramsDragOfTheLibraryFormatIsIgnored) {
  const std::string sample = std::string(PENNET_BUILD_DIR) + "/Kordex_Lib/Object/小物/箱.z4t";
  imaging_test::TestReply box;
  box.body = testsupport::ReadText(sample);
  ASSERT_FALSE(box.body.empty());
  server.Set("/evil/box.z4t", box);
  WebDropPage dropPage(store);
  ASSERT_TRUE(dropPage.service.started);
  app::CPennetDoc& doc = dropPage.doc;
  app::CPennetView& view = dropPage.view;
  const std::string url = server.Url("/evil/box.z4t");
  struct Case {
    const char* name;
    std::string path;   // what the foreign drag names in the library's format
    QByteArray title;   // its title format; empty for none
    bool files;         // it names a local file as files are named, too
  } const cases[] = {
      {"a web material", url, QByteArray(), false},
      {"a web material with a title", url, QByteArray("箱"), false},
      {"a local material", sample, QByteArray("箱"), false},
      {"a web material beside a file", url, QByteArray(), true},
  };
  const QPoint at(200, 200);
  global.pendingLibPath.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(app::kLibraryItemMime), QByteArray::fromStdString(c.path));
    if (!c.title.isEmpty()) foreign.setData(QString::fromLatin1(app::kLibraryTitleMime), c.title);
    if (c.files) foreign.setUrls({QUrl::fromLocalFile(QString::fromStdString(sample))});
    QDragEnterEvent enter(at, Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDragMoveEvent move(at + QPoint(5, 5), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(doc.GetSDoc().GetObjectCount(), 0);
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_TRUE(global.pendingLibPath.empty()) << global.pendingLibPath;
    EXPECT_TRUE(messages.texts.empty());
  }

  // The bar's own drag of that material fetches and places it.
  app::LibraryDragData own(url, "箱");
  QDragEnterEvent enter(at, Qt::CopyAction, &own, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &own, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &drop);
  EXPECT_EQ(doc.GetSDoc().GetObjectCount(), 1);
  EXPECT_GT(server.RequestCount(), 0);
  EXPECT_TRUE(messages.texts.empty());
}

}  // namespace
