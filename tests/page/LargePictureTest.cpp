// Pictures as large as the program makes or accepts: a page converted at
// the conversion dialog's largest setting, a photograph pasted from another
// program or loaded from a file. Each is saved and reopened whole. And a
// photograph larger than the memory the program may take where it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "RenderFixtures.h"
#include "imaging/ImageFiles.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComInp.h"
#include "page/commands/SComSetProp.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "support/MemoryCgroup.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

using platform::Bgra;
using platform::Image;

// The one picture of a page.
const Image& OnlyPicture(const page::SDoc& doc) {
  static const Image none;
  for (const auto& object : doc.Objects())
    if (const Image* picture = object->fig ? object->fig->GetPicture() : nullptr) return *picture;
  ADD_FAILURE() << "the page holds no picture";
  return none;
}

bool SameLargePixels(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Bpp() != b.Bpp()) return false;
  const auto row = static_cast<std::size_t>(a.Width()) * static_cast<std::size_t>(a.Bpp() / 8);
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return false;
  return true;
}

// An A4 page at 72 dpi (595 x 842), with a dark background, a framed
// oval and a half-transparent rectangle, composed into one picture at 600
// dpi, the conversion dialog's largest setting: 4959 x 7017 pixels, 133 MB.
// Saved, it opens again with every pixel as it was.
TEST(LargePictures, APageComposedAtTheLargestSettingReopensPixelEqual) {
  testsupport::TempDir dir;
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  doc.resolution = 72;
  page::SObj& back = pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 297.5, 421, 595, 842);
  back.props2D.fillColor = 0x302010;
  page::SObj& oval = pagetest::AddShape(doc, std::make_unique<page::SFigOval>(), 300, 400, 400, 300);
  oval.props2D.fillColor = 0x40C0F0;
  oval.props2D.lineWidth = 4;
  page::SObj& veil = pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 200, 600, 250, 200);
  veil.props2D.fillColor = 0x00FF00;
  veil.props2D.opacity = 50;
  // Drawn without supersampling: the picture's size is what matters here.
  for (page::SObj* object : {&back, &oval, &veil}) object->props2D.edgeQuality = 1;
  doc.SelectAll(true);

  page::SView view;
  page::SComPictureSink sink;
  ASSERT_EQ(view.ConvertToPicture(doc, 600.0 / 72, 1, sink), 0);
  doc.CloseCommandGroup();
  ASSERT_EQ(doc.GetObjectCount(), 1);
  const Image& made = OnlyPicture(doc);
  ASSERT_EQ(made.Width(), 4959);
  ASSERT_EQ(made.Height(), 7017);
  // The shapes are in it (composing keeps the lighter of the colours).
  const Bgra corner = made.GetBgra(40, 40), middle = made.GetBgra(2500, 3333), veiled = made.GetBgra(1667, 5000);
  EXPECT_NE(middle, corner);
  EXPECT_NE(veiled, corner);
  EXPECT_NE(veiled, middle);

  const std::string path = dir / "a4-600dpi.Z4G";
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  page::SDoc reopened;
  std::string notice = "unset";
  ASSERT_EQ(page::LoadSDoc(reopened, path, &notice), 0);
  EXPECT_EQ(notice, "");
  ASSERT_EQ(reopened.GetObjectCount(), 1);
  EXPECT_TRUE(SameLargePixels(OnlyPicture(reopened), made));
}

// An opaque 8000 x 6000 photograph-sized picture with detail at its
// corners and middle.
Image Photograph() {
  Image image(8000, 6000, 32, true);
  image.Fill(Bgra{90, 140, 190, 255});
  for (const int top : {0, 2968, 5936})
    for (const int left : {0, 3968, 7936})
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          image.SetBgra(left + x, top + y, Bgra{static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y),
                                                static_cast<std::uint8_t>((left + top) >> 5), 255});
  return image;
}

// An 8000 x 6000 picture pasted as PNG from another program, or loaded
// from a JPEG file, becomes a picture object of its full size; the page
// holding the JPEG one (stored as JPEG again) saves and opens again with
// it. (A page of a large PNG picture reopening is the composed page above.)
TEST(LargePictures, APastedOrLoadedEightThousandBySixThousandPictureIsTakenWhole) {
  testsupport::TempDir dir;
  const std::string png = dir / "photo.png", jpeg = dir / "photo.jpg";
  {
    const Image photo = Photograph();
    ASSERT_TRUE(platform::SaveImageFile(photo, png));
    ASSERT_EQ(imaging::SaveJpegWithResolution(photo, 300, jpeg, 90), 0);
  }
  struct Case {
    const char* what;
    bool paste;
  } const cases[] = {{"pasted as PNG", true}, {"loaded from a JPEG file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string saved = dir / "photo.Z4G";
    {
      page::SDoc doc;
      std::unique_ptr<page::SCom> command;
      if (c.paste) {
        const std::string bytes = testsupport::ReadText(png);
        ASSERT_TRUE(platform::SetClipboardPictures(&bytes, nullptr));
        command = std::make_unique<page::SComInpPaste>(&doc, page::SPoint{250, 250}, -1);
      } else {
        ASSERT_EQ(page::MakeInsertFileCommand(doc, jpeg, {250, 250}, -1, command), 0);
      }
      ASSERT_EQ(doc.Execute(std::move(command)), 0);
      doc.CloseCommandGroup();
      const Image& picture = OnlyPicture(doc);
      ASSERT_EQ(picture.Width(), 8000);
      ASSERT_EQ(picture.Height(), 6000);
      // The middle of the last patch: (32, 32) of its steps.
      const Bgra detail = picture.GetBgra(7936 + 32, 5936 + 32);
      EXPECT_NEAR(detail.b, 128, c.paste ? 0 : 8);
      EXPECT_NEAR(detail.g, 128, c.paste ? 0 : 8);
      if (c.paste) continue;
      ASSERT_EQ(page::SaveSDoc(doc, saved), 0);
    }
    page::SDoc reopened;
    std::string notice = "unset";
    ASSERT_EQ(page::LoadSDoc(reopened, saved, &notice), 0);
    EXPECT_EQ(notice, "");
    const Image& picture = OnlyPicture(reopened);
    EXPECT_EQ(picture.Width(), 8000);
    EXPECT_EQ(picture.Height(), 6000);
  }
  platform::ClearClipboard();
}

// Inside a memory cgroup of 60 MB (the limit on the cgroup above the
// program's own, as a session's slice holds a program's scope), a 4000 x
// 3000 photograph whose read is charged 84 MB (48 MB of pixels, a copy of
// its 32 MB of data) is inserted as a user inserts a file. While the program holds 24 MB of its own (a page open),
// it is refused as "not enough memory" and the page stays as it was; with
// nothing else held, it fits without the gate's copy of its data and is
// read from the file, whole, also after the program wrote 40 MB of another
// file, whose pages the cgroup holds until the system takes them back for
// what is asked. Either way the program lives on: the kernel
// kills nothing in the cgroup.
TEST(LargePictures, InsideAMemoryLimitAPhotographIsRefusedOrReadAndTheProgramLives) {
  constexpr std::uint64_t kLimit = std::uint64_t{60} << 20;
  testsupport::TempDir dir;
  const std::string path = dir / "photo.png";
  {
    const std::string png = testsupport::NoisyRgbPng(4000, 3000);
    int width = 0, height = 0;
    std::int64_t charge = 0;
    ASSERT_TRUE(platform::ReadImageDecodeCost(png, width, height, charge));
    // With the copy of its data the read takes more than the limit allows;
    // without it, less.
    ASSERT_GT(charge, static_cast<std::int64_t>(kLimit));
    ASSERT_LT(charge - static_cast<std::int64_t>(png.size()), static_cast<std::int64_t>(kLimit) - (4 << 20));
    testsupport::WriteText(path, png);
  }
  // Asked here first, as the program has asked long before a user inserts:
  // the child moved into the cgroup must find its new limits.
  ASSERT_TRUE(platform::AvailableMemory().has_value());
  enum Outcome { kRefused = 10, kReadWhole, kOtherResult, kNotJoined };
  const struct {
    const char* what;
    std::size_t heldMiB, fileMiB;
    Outcome outcome;
  } cases[] = {{"while the program holds 24 MB", 24, 0, kRefused},
               {"with nothing else held", 0, 0, kReadWhole},
               {"after 40 MB of another file were written", 0, 40, kReadWhole}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Under AddressSanitizer every block has shadow memory beside it and
    // freed ones wait in its quarantine: a read that fits the program's
    // own memory need not fit the sanitizer's.
    if (c.outcome == kReadWhole && !testsupport::kResidentPeakIsTheProgramsOwn) continue;
    testsupport::MemoryCgroup cgroup(kLimit);
    if (!cgroup.Why().empty()) GTEST_SKIP() << cgroup.Why();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!cgroup.Join()) ::_exit(kNotJoined);
      std::vector<char> held(c.heldMiB << 20);
      std::memset(held.data(), 1, held.size());
      asm volatile("" : : "r"(held.data()) : "memory");  // written and kept, not left out
      if (c.fileMiB > 0) {
        // Written a MiB at a time and made clean: its pages stay in the
        // cgroup's use as the file cache the system takes back first.
        const std::string other = dir / "other.bin";
        const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const std::string piece(std::size_t{1} << 20, 'x');
        for (std::size_t i = 0; fd >= 0 && i < c.fileMiB; ++i)
          if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) ::_exit(kOtherResult);
        if (fd < 0 || ::fdatasync(fd) != 0 || ::close(fd) != 0) ::_exit(kOtherResult);
      }
      page::SDoc doc;
      std::unique_ptr<page::SCom> command;
      int rc = page::MakeInsertFileCommand(doc, path, {250, 250}, -1, command);
      if (rc == 0) rc = doc.Execute(std::move(command));
      if (rc == page::kResultNoMemory && doc.GetObjectCount() == 0) ::_exit(kRefused);
      if (rc == 0 && OnlyPicture(doc).Width() == 4000 && OnlyPicture(doc).Height() == 3000) ::_exit(kReadWhole);
      ::_exit(kOtherResult);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.outcome)
        << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                              : "ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
    EXPECT_EQ(cgroup.OomKills(), 0);
  }
}

}  // namespace
