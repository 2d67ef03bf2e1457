// Printing through the print path into a PDF file, read back with
// poppler's tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <regex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <optional>
#include <utility>
#include <vector>

#include "app/printing/PagePrinter.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/RenderFixtures.h"
#include "page/base/ResultCodes.h"
#include "page/model/FigureService.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/gl/GlContext.h"
#include "platform/process/Hooks.h"
#include "support/AnotherUser.h"
#include "support/ExternalTools.h"
#include "support/FullPlaces.h"
#include "support/FigureFiles.h"
#include "support/LineInk.h"
#include "support/MappedMounts.h"
#include "support/MemoryMount.h"
#include "support/LoopMounts.h"
#include "support/PictureFiles.h"
#include "support/PrivateMounts.h"
#include "support/RoomSeen.h"
#include "support/TempDir.h"

namespace {

using testsupport::Quoted;
using testsupport::RunTool;

int DarkPixels(const platform::Image& image, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const platform::Bgra p = image.GetBgra(x, y);
      count += (p.r + p.g + p.b < 200) ? 1 : 0;
    }
  return count;
}

// Puts a photograph's grain (a picture that deflates little) on the page.
void AddAPhotograph(page::SDoc& doc, const testsupport::TempDir& dir) {
  const std::string photo = dir.File("photo.png");
  testsupport::WriteText(photo, testsupport::NoisyRgbPng(300, 200));
  int result = 0;
  auto picture = page::SDoc::MakePictureObjectFromFile(photo, {150, 100}, result);
  ASSERT_NE(picture, nullptr) << result;
  doc.AddObject(std::move(picture), -1, -1);
}

TEST(PagePrinter, AJapanesePagePrintsToAPdfAtItsPhysicalSize) {
  REQUIRE_TOOL("pdfinfo");
  REQUIRE_TOOL("pdftoppm");
  testsupport::TempDir dir;
  const std::string pdf = dir.File("page.pdf");
  // 300 × 200 pixels at 96 dpi: 3.125 × 2.083 inches.
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setFullPage(true);  // the page's top-left at the paper's
    ASSERT_EQ(app::PrintPage(view, *doc, printer), 0);
  }
  const auto info = RunTool("pdfinfo " + Quoted(pdf));
  ASSERT_EQ(info.exitCode, 0) << info.out;
  const std::size_t pages = info.out.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info.out;
  EXPECT_EQ(std::stoi(info.out.substr(pages + 6)), 1) << info.out;

  // Back to pixels at the page's own resolution: the page lies at the
  // paper's top-left corner at its size.
  ASSERT_EQ(RunTool("pdftoppm -r 96 -png -singlefile " + Quoted(pdf) + " " + Quoted(dir.File("page"))).exitCode, 0);
  platform::Image printed;
  ASSERT_TRUE(platform::LoadImageFile(dir.File("page.png"), printed));
  ASSERT_GT(printed.Width(), 300);
  const platform::Bgra yellow = printed.GetBgra(40, 30);
  EXPECT_GT(yellow.r, 200);
  EXPECT_GT(yellow.g, 200);
  EXPECT_LT(yellow.b, 80);
  EXPECT_GT(DarkPixels(printed, 240, 15, 285, 150), 100) << "the vertical text";
  EXPECT_GT(DarkPixels(printed, 60, 140, 240, 180), 100) << "the text across";
  EXPECT_EQ(DarkPixels(printed, 310, 0, printed.Width(), 210), 0) << "nothing past the page's right edge";
  EXPECT_EQ(DarkPixels(printed, 0, 210, 300, 260), 0) << "nothing below it";
}

// The PDF holds the page's own picture without loss: the picture in it is
// the PNG export of the page at the page's resolution, pixel for pixel, in
// colour and in greys (a JPEG of it changes the text's edges). Its title
// is the page's name and its creator the program.
TEST(PagePrinter, APdfHoldsThePagesOwnPixelsAndItsName) {
  REQUIRE_TOOL("pdfimages");
  REQUIRE_TOOL("pdfinfo");
  const testsupport::TempDir dir;
  auto doc = pagetest::MakeJapanesePage();
  doc->grid.flag1 = false;  // opaque, as the print draws it
  page::SView view;
  const platform::SIZE size = page::SView::PrintedSize(*doc, {doc->resolution, doc->resolution});
  const std::string png = dir.File("export.png");
  ASSERT_EQ(view.ExportPageImage(*doc, size.cx, size.cy, doc->resolution, png), 0);
  platform::Image exported;
  ASSERT_TRUE(platform::LoadImageFile(png, exported));
  // The export in greys, as the toolkit makes greys of colours.
  ASSERT_EQ(exported.Bpp(), 32);
  const QImage exportedGrey =
      QImage(exported.Bits(), exported.Width(), exported.Height(), exported.Pitch(), QImage::Format_RGB32)
          .convertToFormat(QImage::Format_Grayscale8);
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "in greys" : "in colour");
    const std::string pdf = dir.File(grey ? "grey.pdf" : "colour.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(600);
    printer.setColorMode(grey ? QPrinter::GrayScale : QPrinter::Color);
    printer.setDocName(QStringLiteral("Ein Blatt 一枚"));
    ASSERT_EQ(app::PrintPage(view, *doc, printer), 0);
    const auto info = RunTool("pdfinfo " + Quoted(pdf));
    EXPECT_TRUE(std::regex_search(info.out, std::regex("(^|\n)Title: +Ein Blatt 一枚\n"))) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("(^|\n)Creator: +Pennet\n"))) << info.out;
    const auto listed = RunTool("pdfimages -list " + Quoted(pdf));
    EXPECT_EQ(listed.out.find("jpeg"), std::string::npos) << listed.out;
    ASSERT_EQ(RunTool("pdfimages -png " + Quoted(pdf) + " " + Quoted(dir.File(grey ? "grey" : "colour"))).exitCode, 0);
    platform::Image printed;
    ASSERT_TRUE(platform::LoadImageFile(dir.File(grey ? "grey-000.png" : "colour-000.png"), printed));
    ASSERT_EQ(printed.Width(), exported.Width());
    ASSERT_EQ(printed.Height(), exported.Height());
    int differ = 0;
    for (int y = 0; y < printed.Height(); ++y)
      for (int x = 0; x < printed.Width(); ++x) {
        const platform::Bgra p = printed.GetBgra(x, y), e = exported.GetBgra(x, y);
        const int r = grey ? exportedGrey.constScanLine(y)[x] : e.r, g = grey ? r : e.g, b = grey ? r : e.b;
        differ += (p.r != r || p.g != g || p.b != b) ? 1 : 0;
      }
    EXPECT_EQ(differ, 0) << "of " << printed.Width() * printed.Height();
  }
}

// A print stretches the page's own picture to the printer's resolution: a
// figure's lines on paper at 600 dpi are as wide as the 600 dpi export of
// the page draws them. The figure's faces are white, so that the ink
// measures its lines.
TEST(PagePrinter, APrintAt600DpiDrawsTheLinesOfThe600DpiExport) {
  REQUIRE_TOOL("pdftoppm");
  ASSERT_EQ(page::StartFigureService(), 0);
  struct Stop {
    ~Stop() {
      page::PnGlobal::Get().ClearCopyBuffer();
      page::StopFigureService();
      platform::GlContext::ReleaseCurrent();
    }
  } stop;
  testsupport::TempDir dir;
  page::SDoc doc;
  doc.SetPageSize(300, 300);  // at 72 dpi: 2500 pixels a side at 600
  doc.grid.flag1 = false;
  int result = 0;
  auto figure = page::SDoc::MakeFigureObjectFromFile(testsupport::StandardFigureFile(), {150, 150}, result, false);
  ASSERT_NE(figure, nullptr) << result;
  dynamic_cast<page::SFig3D&>(*figure->fig).GetScene()->GetView().SetFaceColor(platform::MakeRgb(255, 255, 255), 0);
  doc.AddObject(std::move(figure), -1, -1);
  constexpr int kSide = 2500;

  const std::string pdf = dir.File("page.pdf");
  page::SView view;
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setFullPage(true);
    printer.setResolution(600);
    ASSERT_EQ(app::PrintPage(view, doc, printer), 0);
  }
  ASSERT_EQ(RunTool("pdftoppm -r 600 -png -singlefile -x 0 -y 0 -W " + std::to_string(kSide) + " -H " +
                    std::to_string(kSide) + " " + Quoted(pdf) + " " + Quoted(dir.File("printed")))
                .exitCode,
            0);
  platform::Image printed;
  ASSERT_TRUE(platform::LoadImageFile(dir.File("printed.png"), printed));
  ASSERT_EQ(printed.Width(), kSide);

  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, kSide, kSide}, page::kDrawExport), 0);
  const platform::Image& exported = view.image;
  const double ink = testsupport::Ink(exported);
  EXPECT_NEAR(testsupport::Ink(printed), ink, 0.08 * ink);
  EXPECT_NEAR(testsupport::LineWidthAcross(printed), testsupport::LineWidthAcross(exported), 2);
}

// The PDF file the print dialog names is written as every file the user
// names: never through another user's link planted at its name.
TEST(PagePrinter, APdfIsNeverWrittenThroughAnotherUsersLink) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  testsupport::TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  const std::string mine = dir.File("diary.txt");
  testsupport::WriteText(mine, "my diary");
  const std::string shared = dir.File("shared");
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string pdf = shared + "/page.pdf";
  ASSERT_TRUE(testsupport::RunAsAnotherUser([&] { return ::symlink(mine.c_str(), pdf.c_str()) == 0; }));
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  EXPECT_EQ(app::PrintPage(view, *doc, printer), page::kResultRefusedLink);
  EXPECT_EQ(testsupport::ReadText(mine), "my diary");
  EXPECT_EQ(printer.outputFileName().toStdString(), pdf) << "the printer keeps the name it was given";
  EXPECT_EQ(std::filesystem::symlink_status(pdf).type(), std::filesystem::file_type::symlink);
}

// Where the disk shows owners by a mapping (played), even her own link at
// the PDF's name, or in place of a folder on the way, is not known to be
// hers: the print refuses it as another's and writes nothing behind it.
TEST(PagePrinter, APdfIsNeverWrittenThroughALinkWhereOwnersAreAMapping) {
  testsupport::TempDir dir;
  const std::string mine = dir.File("diary.txt"), elsewhere = dir.File("elsewhere");
  testsupport::WriteText(mine, "my diary");
  std::filesystem::create_directory(elsewhere);
  ASSERT_EQ(::symlink(mine.c_str(), dir.File("page.pdf").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), dir.File("sub").c_str()), 0);
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  const testsupport::PlayedMapping played;
  for (const std::string& pdf : {dir.File("page.pdf"), dir.File("sub/page.pdf")}) {
    SCOPED_TRACE(pdf);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    EXPECT_EQ(app::PrintPage(view, *doc, printer), page::kResultRefusedLink);
  }
  EXPECT_EQ(testsupport::ReadText(mine), "my diary");
  EXPECT_EQ(platform::ListDirectory(elsewhere), std::vector<std::string>{});
}

// A PDF into a folder whose disk is full (no byte left, no file left to
// make, a quota used up) says "disk full" naming that folder, as every
// export does; the PDF there before is left as it was, and nothing of the
// print remains. A plain user's run makes the full disks in mounts of its
// own (a quota needs root).
// Prints into the PDF file at `pdf`.
void AimAtPdf(QPrinter& printer, const std::string& pdf) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
}

TEST(PagePrinter, APdfOnAFullDiskSaysDiskFullNamingTheFolder) {
  RUN_IN_OWN_MOUNTS_UNLESS_ROOT();
  using Kind = testsupport::FullPlace::Kind;
  const std::pair<const char*, Kind> places[] = {{"no room left", Kind::kNoRoomLeft},
                                                 {"no file left to make", Kind::kNoFileLeft},
                                                 {"its quota used up", Kind::kQuotaUsedUp}};
  int made = 0;
  for (const auto& [name, kind] : places) {
    SCOPED_TRACE(name);
    const testsupport::TempDir folder;
    testsupport::FullPlace full(kind, folder.Path());
    // A user's quota holds no root: only a quota group holds this test's writes.
    if (full.Made() && full.OnlyHisWritesHeld()) {
      std::printf("[ skipped  ] %s: a user's quota does not hold root's print\n", name);
      continue;
    }
    if (!full.Made()) {
      std::printf("[ skipped  ] %s: %s\n", name, full.Reason().c_str());
      continue;
    }
    ++made;
    const std::string pdf = full.Path() + "/page.pdf";
    testsupport::WriteText(pdf, "the print before");
    ASSERT_TRUE(full.Fill());
    const std::vector<std::string> before = platform::ListDirectory(full.Path());
    auto doc = pagetest::MakeJapanesePage();
    page::SView view;
    QPrinter printer(QPrinter::HighResolution);
    AimAtPdf(printer, pdf);
    std::string place;
    EXPECT_EQ(app::PrintPage(view, *doc, printer, &place), page::kResultDiskFull);
    EXPECT_EQ(place, full.Path());
    EXPECT_EQ(testsupport::ReadText(pdf), "the print before");
    EXPECT_EQ(platform::ListDirectory(full.Path()), before);
  }
  if (made == 0) GTEST_SKIP() << "no full place could be made here";
}

// A PDF into a folder whose disk has room for none or part of it: the
// print is not done, says "disk full" naming that folder, and her PDF there
// before is as it was, byte for byte (Qt's PDF writer answers true for a
// file it could not write whole).
TEST(PagePrinter, APdfOnADiskWithoutRoomForItWholeIsNeverLeftCutOrEmpty) {
  RUN_IN_OWN_MOUNTS_UNLESS_ROOT();
  const testsupport::TempDir dir;
  auto doc = pagetest::MakeJapanesePage();
  AddAPhotograph(*doc, dir);  // a PDF of some size, a part of which fits
  page::SView view;
  const std::string first = dir.File("first.pdf");
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(first));
    ASSERT_EQ(app::PrintPage(view, *doc, printer), 0);
  }
  const std::string hers = testsupport::ReadText(first);
  ASSERT_GT(hers.size(), 8000u);
  for (const off_t left : {off_t{0}, static_cast<off_t>(hers.size() / 4), static_cast<off_t>(hers.size() / 2)}) {
    SCOPED_TRACE(left);
    const testsupport::TempDir place;
    testsupport::FullPlace disk(testsupport::FullPlace::Kind::kNoRoomLeft, place.Path());
    if (!disk.Made()) GTEST_SKIP() << disk.Reason();
    const std::string pdf = disk.Path() + "/page.pdf";
    testsupport::WriteText(pdf, hers);
    ASSERT_TRUE(disk.Fill(left));
    const std::vector<std::string> before = platform::ListDirectory(disk.Path());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    std::string failedPlace;
    EXPECT_EQ(app::PrintPage(view, *doc, printer, &failedPlace), page::kResultDiskFull);
    EXPECT_EQ(failedPlace, disk.Path());
    EXPECT_TRUE(testsupport::ReadText(pdf) == hers) << "her PDF byte for byte";
    EXPECT_EQ(platform::ListDirectory(disk.Path()), before) << "nothing of the print left";
  }
}

// The program's own folder takes no part in a print to a PDF: with the disk
// under the temporary folder full, or the temporary folder another user's
// (where no own folder is made), the PDF is written whole, and no print
// says "disk full" for a disk that is not the PDF's.
TEST(PagePrinter, APdfIsWrittenWholeWhateverTheProgramsOwnFolderCannotHave) {
  REQUIRE_TOOL("pdfinfo");
  RUN_IN_OWN_MOUNTS_UNLESS_ROOT();
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  for (const bool othersFolder : {false, true}) {
    SCOPED_TRACE(othersFolder ? "the temporary folder another user's" : "the temporary folder's disk full");
    const testsupport::TempDir place, dir;
    std::string temporaries = place.File("his");
    testsupport::FullPlace disk(testsupport::FullPlace::Kind::kNoRoomLeft, place.Path());
    if (othersFolder) {
      if (!testsupport::CanPlayAnotherUser()) {
        std::printf("[ skipped  ] another user's folder: needs root\n");
        continue;
      }
      std::filesystem::create_directory(temporaries);
      ASSERT_EQ(::chown(temporaries.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
      ASSERT_EQ(::chmod(temporaries.c_str(), 01777), 0);
    } else {
      if (!disk.Made()) GTEST_SKIP() << disk.Reason();
      ASSERT_TRUE(disk.Fill());
      temporaries = disk.Path();
    }
    const testsupport::ScopedEnv tmpdir("TMPDIR", temporaries);
    const std::string pdf = dir.File("page.pdf");
    testsupport::WriteText(pdf, "the print before");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    std::string failed;
    EXPECT_EQ(app::PrintPage(view, *doc, printer, &failed), 0) << failed;
    const auto info = RunTool("pdfinfo " + Quoted(pdf));
    EXPECT_EQ(info.exitCode, 0) << info.out;
  }
}

// Shows the print dialog (a full disk left to the print), presses its OK
// and answers each message box it raises: what they said.
QStringList PressPrint(QPrintDialog& dialog) {
  app::LeaveAFullDiskToThePrint(dialog);
  dialog.show();
  QStringList said;
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_NE(buttons, nullptr);
  if (buttons == nullptr) return said;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      said << box->text();
      box->done(QMessageBox::Ok);
    }
  });
  closer.start(20);
  buttons->button(QDialogButtonBox::Ok)->click();
  closer.stop();
  return said;
}

// A print to a new PDF name in a folder whose disk has no file left to
// make: the print dialog closes as for any name (Qt's own check would say
// "not writable, choose another name"), and the print says "disk full"
// naming the folder, as every other door does. A name Qt's check refuses
// for another reason (its folder missing) is still refused by it.
TEST(PagePrinter, APrintToANewPdfOnADiskWithoutFilesLeftSaysDiskFull) {
  RUN_IN_OWN_MOUNTS_UNLESS_ROOT();
  const testsupport::TempDir folder;
  testsupport::FullPlace full(testsupport::FullPlace::Kind::kNoFileLeft, folder.Path());
  if (!full.Made()) GTEST_SKIP() << full.Reason();
  ASSERT_TRUE(full.Fill());
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  for (const bool missingFolder : {false, true}) {
    SCOPED_TRACE(missingFolder ? "a missing folder" : "a disk without files left");
    const std::string pdf = missingFolder ? folder.File("missing/new.pdf") : full.Path() + "/new.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    QPrintDialog dialog(&printer);
    const QStringList said = PressPrint(dialog);
    if (missingFolder) {
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
      EXPECT_EQ(said.size(), 1) << "Qt's own check says why";
      continue;
    }
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(said.isEmpty()) << said.join(" ").toStdString();
    ASSERT_EQ(printer.outputFileName().toStdString(), pdf);
    std::string place;
    EXPECT_EQ(app::PrintPage(view, *doc, printer, &place), page::kResultDiskFull);
    EXPECT_EQ(place, full.Path());
    EXPECT_FALSE(platform::FileExists(pdf));
  }
}

// A print to a new PDF name in a folder whose quota is used up, or whose
// disk has no file left to make, shown as it is and through a FUSE mount
// (which makes no file without a name, so that only a named file can ask
// the disk): the print dialog closes without Qt's "not writable", and the
// print says "disk full" naming the folder.
TEST(PagePrinter, APrintToANewPdfWhereAQuotaIsUsedUpSaysDiskFull) {
  if (::geteuid() != 0) GTEST_SKIP() << "a quota and a FUSE mount over it need root";
  using Kind = testsupport::FullPlace::Kind;
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  int made = 0;
  for (const Kind kind : {Kind::kQuotaUsedUp, Kind::kNoFileLeft})
    for (const bool throughFuse : {false, true}) {
      SCOPED_TRACE(kind == Kind::kQuotaUsedUp ? "its quota used up" : "no file left to make");
      SCOPED_TRACE(throughFuse ? "through a FUSE mount" : "as it is");
      const testsupport::TempDir folder;
      testsupport::FullPlace full(kind, folder.Path());
      if (!full.Made() || full.OnlyHisWritesHeld()) {
        std::printf("[ skipped  ] %s\n", full.Made() ? "a user's quota does not hold root" : full.Reason().c_str());
        continue;
      }
      ASSERT_TRUE(full.Fill());
      std::optional<testsupport::BindfsMount> shown;
      if (throughFuse) {
        shown.emplace(full.Path(), folder.File("shown"), "-o " + testsupport::FuseOptions("hard_remove"));
        if (!shown->Mounted()) {
          std::printf("[ skipped  ] %s\n", shown->Reason().c_str());
          continue;
        }
      }
      ++made;
      const std::string place = throughFuse ? shown->Path() : full.Path();
      const std::string pdf = place + "/new.pdf";
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf));
      QPrintDialog dialog(&printer);
      const QStringList said = PressPrint(dialog);
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_TRUE(said.isEmpty()) << said.join(" ").toStdString();
      std::string failed;
      EXPECT_EQ(app::PrintPage(view, *doc, printer, &failed), page::kResultDiskFull);
      EXPECT_EQ(failed, place);
      EXPECT_FALSE(platform::FileExists(pdf));
      EXPECT_EQ(platform::ListDirectory(place).size(), platform::ListDirectory(full.Path()).size())
          << "nothing of the probe left";
    }
  if (made == 0) GTEST_SKIP() << "no full place could be made here";
}

TEST(PagePrinter, TheWindowKeepsItsTransformForHitTests) {
  testsupport::TempDir dir;
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  // The 300 × 200 page centred in a 500 × 400 window: its corner at (100, 100).
  ASSERT_EQ(view.Draw(nullptr, *doc, {-8, -8, 492, 392}, page::kDrawScreen), 0);
  const page::PageTransform window = view.transform;
  ASSERT_DOUBLE_EQ(window.originX, 100);
  int handle = 0;
  const page::SObj* before = view.HitTest(*doc, {140, 130}, handle);
  ASSERT_NE(before, nullptr) << "the yellow rectangle at (40, 30) of the page";

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir.File("page.pdf")));
  ASSERT_EQ(app::PrintPage(view, *doc, printer), 0);
  EXPECT_DOUBLE_EQ(view.transform.originX, window.originX);
  EXPECT_DOUBLE_EQ(view.transform.originY, window.originY);
  EXPECT_DOUBLE_EQ(view.transform.scale, window.scale);
  EXPECT_EQ(view.transform.mode, window.mode);
  EXPECT_EQ(view.HitTest(*doc, {140, 130}, handle), before);
}

TEST(PagePrinter, ThePreviewShowsThePageThroughThePrintPath) {
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  std::vector<std::string> messages;
  const platform::MessageHook previous =
      platform::SetMessageHook([&messages](const std::string& text, const std::string&, unsigned) {
        messages.push_back(text);
        return platform::kIdOk;
      });
  int pages = -1;
  int coloured = 0;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
      pages = preview->pageCount();
      // The paper in the preview shows the page's coloured shapes (the
      // preview itself is grey, white and black).
      const QImage shown = preview->grab().toImage();
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
          const QColor c = shown.pixelColor(x, y);
          coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100 ? 1 : 0;
        }
    }
    dialog->close();
  });
  app::ShowPrintPreview(view, *doc, QStringLiteral("preview"), nullptr);
  platform::SetMessageHook(previous);
  EXPECT_EQ(pages, 1);
  EXPECT_GT(coloured, 50);
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// A PDF into a folder whose file system keeps its files in memory (tmpfs,
// memory charged to the program) where the room has none for it: the print
// is not done, says "not enough memory" naming the file (never a full
// disk), and her PDF there before is as it was. With room, it is printed.
TEST(PagePrinter, APdfKeptInMemoryWithoutRoomForItSaysNotEnoughMemory) {
  const testsupport::MemoryMount memory;
  if (!memory.Reason().empty()) GTEST_SKIP() << memory.Reason();
  const std::string pdf = memory / "page.pdf";
  testsupport::WriteText(pdf, "the print before");
  auto doc = pagetest::MakeJapanesePage();
  page::SView view;
  QPrinter printer(QPrinter::HighResolution);
  AimAtPdf(printer, pdf);
  std::string place;
  {
    const testsupport::RoomSeen room(1000);
    EXPECT_EQ(app::PrintPage(view, *doc, printer, &place), page::kResultNoMemory);
  }
  EXPECT_EQ(place, pdf);
  EXPECT_EQ(testsupport::ReadText(pdf), "the print before");
  EXPECT_EQ(platform::ListDirectory(memory.Path()), std::vector<std::string>{"page.pdf"});
  EXPECT_EQ(app::PrintPage(view, *doc, printer), 0);
  EXPECT_EQ(testsupport::ReadText(pdf).substr(0, 5), "%PDF-");
}

}  // namespace
