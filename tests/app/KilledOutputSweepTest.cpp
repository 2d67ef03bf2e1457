// An export or a print killed while it writes, where its temporary has a
// name from the start (FAT, FUSE) and nothing but the save's own first
// bytes tells that file apart: the next start's sweep removes what it left,
// and keeps another's file or an empty file put at its name.
#include <gtest/gtest.h>

#include <QPrinter>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "app/printing/PagePrinter.h"
#include "imaging/ImageFiles.h"
#include "page/RenderFixtures.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/files/HeadLastWriter.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/MappedOwners.h"
#include "platform/pictures/ImageCodec.h"
#include "support/LoopMounts.h"
#include "support/NamedTemporaries.h"
#include "support/PictureFiles.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace killed_output_sweep_test {

using testsupport::TempDir;

// Where the write stops: well past what a HeadLastWriter keeps back.
constexpr rlim_t kStoppedAt = 2 * platform::kHeldWhileSmall;
// The page's resolution, at which it is exported.
constexpr int kDpi = 96;

// What the child process writes, and where (the environment of a run of
// this program as that child): "png" or "pdf", the target, the photograph,
// and whether it takes the named road with owners a mapping.
constexpr const char* kOutputVariable = "PENNET_TEST_KILLED_OUTPUT";
constexpr const char* kTargetVariable = "PENNET_TEST_KILLED_TARGET";
constexpr const char* kPhotoVariable = "PENNET_TEST_KILLED_PHOTO";
constexpr const char* kPlayedVariable = "PENNET_TEST_KILLED_PLAYED";

// The page with the photograph on it.
std::unique_ptr<page::SDoc> PageWithAPhotograph(const std::string& photo) {
  auto doc = pagetest::MakeJapanesePage();
  doc->grid.flag1 = false;
  doc->resolution = kDpi;
  doc->SetPageSize(1200, 800);  // a picture of some megabytes
  int result = 0;
  auto picture = page::SDoc::MakePictureObjectFromFile(photo, {600, 400}, result);
  EXPECT_NE(picture, nullptr) << result;
  if (picture != nullptr) doc->AddObject(std::move(picture), -1, -1);
  return doc;
}

// Exports or prints the page in a new run of this program (a fork alone
// would inherit the drawing's workers without their threads), which the
// system kills (SIGXFSZ) once it writes past kStoppedAt into any file: a
// kill in the middle of the write, wherever the writer is.
void KilledWhileItWrites(const std::string& output, const std::string& target, const std::string& photo,
                         bool played) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{kStoppedAt, kStoppedAt};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::setenv(kOutputVariable, output.c_str(), 1);
    ::setenv(kTargetVariable, target.c_str(), 1);
    ::setenv(kPhotoVariable, photo.c_str(), 1);
    ::setenv(kPlayedVariable, played ? "1" : "0", 1);
    ::execl("/proc/self/exe", "app_tests", "--gtest_filter=KilledOutputSweep.WritesInTheChildProcess", nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write ended before it was killed";
}

// The one save's temporary in the folder; "" when there is none or more.
std::string LeftIn(const std::string& folder) {
  std::string left;
  int found = 0;
  for (const std::string& name : platform::ListDirectory(folder))
    if (platform::IsSaveTemporaryName(name)) {
      left = folder + "/" + name;
      ++found;
    }
  return found == 1 ? left : std::string();
}

// What lies at the temporary's name when the next start sweeps.
enum class AtTheName { kAsKilled, kHisFile, kEmptyFile };

// Writes the page as the child process's environment says (PNG export,
// or print to PDF at 600 dpi).
void WriteThePage(const std::string& output, const std::string& target, const std::string& photo) {
  const auto doc = PageWithAPhotograph(photo);
  page::SView view;
  if (output == "png") {
    const platform::SIZE size = page::SView::PrintedSize(*doc, {kDpi, kDpi});
    view.ExportPageImage(*doc, size.cx, size.cy, kDpi, target);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(target));
  printer.setResolution(600);
  app::PrintPage(view, *doc, printer);
}

void KilledOutputsAreSwept(const std::string& folder, bool played) {
  const TempDir work;
  const std::string photo = work / "photo.png";
  testsupport::WriteText(photo, testsupport::NoisyRgbPng(1200, 800));
  for (const std::string output : {"png", "pdf"}) {
    SCOPED_TRACE(output == "png" ? "a PNG export" : "a print to PDF");
    for (const AtTheName at : {AtTheName::kAsKilled, AtTheName::kHisFile, AtTheName::kEmptyFile}) {
      SCOPED_TRACE(at == AtTheName::kAsKilled ? "as the kill left it"
                   : at == AtTheName::kHisFile ? "his file put at its name"
                                               : "an empty file put at its name");
      const testsupport::OwnSaveRecords records;
      const std::string target = folder + "/page." + output;
      testsupport::WriteText(target, "hers before");
      KilledWhileItWrites(output, target, photo, played);
      const std::string left = LeftIn(folder);
      ASSERT_FALSE(left.empty()) << "the kill left its temporary";
      struct stat status {};
      ASSERT_EQ(::stat(left.c_str(), &status), 0);
      EXPECT_GT(status.st_size, static_cast<off_t>(platform::kHeldWhileSmall));
      ASSERT_EQ(records.Records().size(), 1u) << "the killed save's record";
      if (at != AtTheName::kAsKilled) {
        ASSERT_EQ(::unlink(left.c_str()), 0);
        testsupport::WriteText(left, at == AtTheName::kHisFile ? std::string(100000, 'h') : std::string());
      }
      platform::RemoveKilledSaves();
      EXPECT_EQ(platform::FileExists(left), at != AtTheName::kAsKilled);
      EXPECT_EQ(testsupport::ReadText(target), "hers before");
      ::unlink(left.c_str());
    }
  }
}

// On the road of a file system that makes no file without a name, whose
// owners shown are a mapping (played on the test's own disk), and on a FAT
// mounted by the kernel and through fusefat where they can be mounted.
TEST(KilledOutputSweep, AKilledExportOrPrintIsSweptAndAnothersOrAnEmptyFileKept) {
  {
    SCOPED_TRACE("the named road, owners a mapping");
    const TempDir dir;
    // The sweep, here, judges as on such a mount.
    const bool was = platform::detail::PlayMappedOwners(true);
    KilledOutputsAreSwept(dir.Path(), true);
    platform::detail::PlayMappedOwners(was);
  }
  testsupport::OnEachMount({testsupport::FileSystemKind::kFat, testsupport::FileSystemKind::kFuseFat},
                           [](testsupport::FileSystemKind, const std::string& mounted) {
                             KilledOutputsAreSwept(mounted, false);
                           });
}

// The same writers' small files on fusefat, which keeps a small file's
// start garbled where it was written twice: written once, whole, they save
// and read back as written; a larger one gets the save's bytes first and
// its own first bytes last, and saves too.
TEST(KilledOutputSweep, ASmallExportOnFusefatIsWrittenOnceAndSaves) {
  const int mounted = testsupport::OnEachMount(
      {testsupport::FileSystemKind::kFuseFat}, [](testsupport::FileSystemKind, const std::string& folder) {
        for (const int side : {12, 600}) {
          SCOPED_TRACE(side);
          const TempDir work;
          testsupport::WriteText(work / "photo.png", testsupport::NoisyRgbPng(side, side));
          platform::Image picture;
          ASSERT_TRUE(platform::LoadImageFile(work / "photo.png", picture));
          const std::string target = folder + "/small.png";
          ASSERT_EQ(imaging::SavePngWithResolution(picture, kDpi, target), 0);
          platform::Image read;
          ASSERT_TRUE(platform::LoadImageFile(target, read));
          EXPECT_EQ(read.Width(), side);
          EXPECT_TRUE(LeftIn(folder).empty());
        }
      });
  if (mounted == 0) GTEST_SKIP() << "fusefat cannot be mounted here";
}

// The run of this program that the test above kills while it writes.
TEST(KilledOutputSweep, WritesInTheChildProcess) {
  const char* output = std::getenv(kOutputVariable);
  if (output == nullptr) GTEST_SKIP() << "the child process of AKilledExportOrPrintIsSwept... alone";
  std::optional<testsupport::NamedTemporaries> named;
  if (std::string(std::getenv(kPlayedVariable)) == "1") {
    named.emplace();
    platform::detail::PlayMappedOwners(true);
  }
  WriteThePage(output, std::getenv(kTargetVariable), std::getenv(kPhotoVariable));
}

}  // namespace killed_output_sweep_test
