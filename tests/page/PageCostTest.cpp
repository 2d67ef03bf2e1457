// A page costs what its file holds: pages built from the program's own
// saves with their bytes edited by hand open at the cost of what they hold
// once. Shapes repeating one id cost what one shape costs (the repeat is
// refused at its header, before its shape reads the member again), a scene
// member followed by a gigabyte of zeros costs what the scene costs, a
// camera target no scene holds is refused with a notice, and what the page
// shows while it opens is drawn on every free thread.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "PagePackageSupport.h"
#include "PageTestSupport.h"
#include "facade/KxLibV.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SFigPic.h"
#include "page/model/SObj.h"
#include "page/stored/PageMembers.h"
#include "platform/process/Parallel.h"
#include "support/PartThreads.h"
#include "support/TempDir.h"

namespace pagecosttest {
namespace {

using page::SDoc;
using pagetest::Find;
using pagetest::Member;
using pagetest::MembersOf;
using pagetest::PackageOf;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

void PutLe32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A zlib stream of the bytes followed by `zeros` zero bytes, made without
// compressing them: each MiB of zeros is one run of blocks after a full
// flush (so referring to nothing before it), the same bytes each time.
std::string DeflatedWithZeros(const std::string& bytes, std::int64_t zeros) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::string out;
  const auto put = [&](const std::string& in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      char piece[65536];
      z.next_out = reinterpret_cast<Bytef*>(piece);
      z.avail_out = sizeof piece;
      EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
      out.append(piece, sizeof piece - z.avail_out);
    } while (z.avail_out == 0);
  };
  put(bytes, Z_FULL_FLUSH);
  const std::string mebibyte(static_cast<std::size_t>(kMiB), '\0');
  const std::size_t before = out.size();
  put(mebibyte, Z_FULL_FLUSH);
  deflateEnd(&z);
  const std::string run = out.substr(before);
  uLong check = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                        static_cast<uInt>(bytes.size()));
  const uLong runCheck = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(mebibyte.data()),
                                 static_cast<uInt>(mebibyte.size()));
  check = adler32_combine(check, runCheck, static_cast<z_off_t>(kMiB));
  for (std::int64_t made = kMiB; made < zeros; made += kMiB) {
    out += run;
    check = adler32_combine(check, runCheck, static_cast<z_off_t>(kMiB));
  }
  out += std::string("\x03\x00", 2);  // the last block: empty
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(check >> shift);
  return out;
}

// A uniform picture of 2000 x 2000 (16 MB of pixels read) whose PNG member
// is a few kilobytes.
std::unique_ptr<page::SFigPic> LargeFlatPicture() {
  auto image = std::make_unique<platform::Image>(2000, 2000, 32, true);
  for (int y = 0; y < image->Height(); ++y)
    for (int x = 0; x < image->Width(); ++x) std::memcpy(image->Row(y) + 4 * x, "\x40\x80\xC0\xFF", 4);
  auto picture = std::make_unique<page::SFigPic>();
  EXPECT_EQ(picture->SetPicture(std::move(image), false, true), 0);
  return picture;
}

class PageCostTest : public pagetest::PageFileCostTest {
 protected:
  // The page with its one object's record repeated `copies` times: every
  // copy has the object's id, and one member serves them all.
  std::string WithRecordRepeated(const std::string& pageBytes, int copies) {
    std::vector<Member> members = MembersOf(pageBytes);
    Member* stream = Find(members, page::kPageStreamName);
    const std::string text = pagetest::Inflated(stream->stored);
    // After the records: the grid record and the final block, as long as
    // in an empty page.
    SDoc empty;
    page::WritePageFolder(empty, dir_.Path());
    const std::size_t tail = testsupport::ReadText(dir_.File(page::kPageStreamName)).size() - 20;
    std::string repeated = text.substr(0, 20);
    PutLe32(repeated, 16, static_cast<std::uint32_t>(copies));
    for (int i = 0; i < copies; ++i) repeated += text.substr(20, text.size() - 20 - tail);
    repeated += text.substr(text.size() - tail);
    stream->stored = pagetest::Deflated(repeated, 1);
    return PackageOf(page::kPageCallerBytes, members);
  }
};

// A page of many 3D shapes, or many pictures, all of one id (a few
// kilobytes of file) is refused as damaged at the second shape's header:
// its members are expanded and its pictures decoded once, so it costs what
// the page of one shape costs, in bytes expanded and in pixels held at
// once (each picture 16 MB; a second one held would add it).
TEST_F(PageCostTest, ShapesRepeatingOneIdCostWhatOneShapeCosts) {
  struct Case {
    const char* what;
    std::function<void(SDoc&)> add;
    int copies;
  };
  const Case cases[] = {
      {"3D figures", [](SDoc& doc) { pagetest::AddStandardFigure(doc, 150, 200); }, 8},
      {"pictures",
       [](SDoc& doc) {
         page::PropSCVal box;
         box.x = box.y = 150, box.width = box.height = 200;
         pagetest::AddShape(doc, LargeFlatPicture(), -1, box);
       },
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDoc doc;
    doc.SetPageSize(300, 400);
    c.add(doc);
    const std::string one = Saved(doc);
    const std::string repeated = WithRecordRepeated(one, c.copies);
    // Each opening after one that went: the memory the first one's pages
    // made is there for each to use alike.
    ASSERT_EQ(Open("warm-up.Z4G", one).code, 0);
    Opened single = Open("one.Z4G", one);
    ASSERT_EQ(single.code, 0);
    ASSERT_EQ(single.doc->GetObjectCount(), 1);
    single.doc.reset();
    const Opened many = Open("many.Z4G", repeated);
    EXPECT_EQ(many.code, page::kResultDamaged);
    EXPECT_EQ(many.doc->GetObjectCount(), 0);
    EXPECT_LE(many.expanded, single.expanded + 64 * 1024) << "expanded " << many.expanded << " against "
                                                          << single.expanded;
    EXPECT_LT(many.pictureBytes, single.pictureBytes + 8 * kMiB)
        << "pixels " << many.pictureBytes << " against " << single.pictureBytes;
  }
}

// A scene member followed by a gigabyte of zeros (a megabyte of file),
// after the scene's package or after the records inside it, opens as the
// page without them does: the records are read, the zeros never expanded
// past what is read ahead of the reader, and nothing is kept as damaged.
TEST_F(PageCostTest, ZerosAfterASceneCostNothing) {
  SDoc doc;
  doc.SetPageSize(300, 400);
  const int id = pagetest::AddStandardFigure(doc, 150, 200).id;
  const std::string plainBytes = Saved(doc);
  const std::vector<Member> members = MembersOf(plainBytes);
  const std::string sceneName = page::SceneMemberName(id);
  std::vector<Member> work = members;
  // The scene's package lies in the page as it was written (stored).
  const Member& sceneMember = *Find(work, sceneName);
  const std::string scenePackage =
      sceneMember.compressed ? pagetest::Inflated(sceneMember.stored) : sceneMember.stored;
  constexpr std::int64_t kZeros = std::int64_t{1} << 30;

  std::vector<Member> afterPackage = members;
  *Find(afterPackage, sceneName) = {sceneName, 1, DeflatedWithZeros(scenePackage, kZeros)};

  std::vector<Member> afterRecords = members;
  {
    std::vector<Member> inner = MembersOf(scenePackage);
    Member* records = Find(inner, "data.Z4T");
    const std::string plain = records->compressed ? pagetest::Inflated(records->stored) : records->stored;
    records->stored = DeflatedWithZeros(plain, kZeros);
    records->compressed = 1;
    std::array<std::uint8_t, 8> caller{};
    std::copy(scenePackage.begin(), scenePackage.begin() + 8, caller.begin());
    *Find(afterRecords, sceneName) = {sceneName, 1, pagetest::Deflated(PackageOf(caller, inner), 1)};
  }

  ASSERT_EQ(Open("warm-up.Z4G", plainBytes).code, 0);
  Opened plain = Open("plain.Z4G", plainBytes);
  ASSERT_EQ(plain.code, 0);
  ASSERT_EQ(plain.notice, "");
  const platform::Image plainDrawn = pagetest::DrawPage(*plain.doc);
  // Each opening after one that went (see above).
  plain.doc.reset();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"zeros-after-the-scene-package.Z4G", PackageOf(page::kPageCallerBytes, afterPackage)},
      {"zeros-after-the-scene-records.Z4G", PackageOf(page::kPageCallerBytes, afterRecords)},
  };
  // What the unpacking reads ahead of the reader, and a piece more.
  constexpr std::int64_t kReadAhead = 9 * kMiB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(static_cast<std::int64_t>(c.bytes.size()), 3 * kMiB) << "a small file";
    const Opened opened = Open(c.name, c.bytes);
    ASSERT_EQ(opened.code, 0);
    ASSERT_EQ(opened.doc->GetObjectCount(), 1);
    EXPECT_EQ(opened.notice, "");
    EXPECT_FALSE(pagetest::Figure3DOf(*opened.doc->GetObject(0)).IsKeptAsStored());
    EXPECT_TRUE(opened.doc->GetObject(0)->HasPosableFigure());
    EXPECT_LE(opened.expanded, plain.expanded + kReadAhead)
        << "expanded " << opened.expanded << " against " << plain.expanded;
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(*opened.doc), plainDrawn), 0);
  }
}

// A camera target is held to the rule of every number a scene stores
// (finite, at most 1e12 in size): a stored target that breaks it is refused
// as a whole, the page opens and says that some of it was damaged, and a
// figure looks at its scene's own target. A target at the rule's edge is
// kept as stored.
TEST_F(PageCostTest, ACameraTargetNoSceneHoldsIsRefusedWithANotice) {
  constexpr double kMark = 12345.678;
  SDoc doc;
  doc.SetPageSize(300, 400);
  page::SObj& figure = pagetest::AddStandardFigure(doc, 150, 200);
  double sceneX = 0, sceneY = 0, sceneZ = 0;
  {
    int h = 0, v = 0, lens = 0, zoom = 0;
    pagetest::ViewOf(figure).GetCameraSettings(h, v, lens, zoom, sceneX, sceneY, sceneZ);
  }
  figure.props3D.targetX = kMark;
  pagetest::AddRect(doc, -1, 40, 40).props3D.targetY = kMark;
  const std::string saved = Saved(doc);
  std::vector<Member> members = MembersOf(saved);
  Member* stream = Find(members, page::kPageStreamName);
  const std::string text = pagetest::Inflated(stream->stored);
  const pagetest::Bytes mark = pagetest::LeBytes().Double(kMark).Get();
  std::vector<std::size_t> marks;
  for (std::size_t at = text.find(std::string(mark.begin(), mark.end())); at != std::string::npos;
       at = text.find(std::string(mark.begin(), mark.end()), at + 1))
    marks.push_back(at);
  ASSERT_EQ(marks.size(), 2u) << "the figure's target x and the rectangle's target y";

  struct Case {
    const char* what;
    double value;
    bool refused;
  };
  const Case cases[] = {
      {"far beyond any scene", 1e300, true},
      {"just past the rule", -1.0000001e12, true},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), true},
      {"infinite", -std::numeric_limits<double>::infinity(), true},
      {"at the rule's edge", 1e12, false},
  };
  const std::string damaged = page::ErrorMessageOfCode(page::kResultDamagedData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::size_t which = 0; which < marks.size(); ++which) {
      SCOPED_TRACE(which == 0 ? "the figure" : "the rectangle");
      std::string edited = text;
      const pagetest::Bytes value = pagetest::LeBytes().Double(c.value).Get();
      std::copy(value.begin(), value.end(), edited.begin() + static_cast<std::ptrdiff_t>(marks[which]));
      std::vector<Member> page = members;
      Find(page, page::kPageStreamName)->stored = pagetest::Deflated(edited, 1);
      const Opened opened = Open("target.Z4G", PackageOf(page::kPageCallerBytes, page));
      ASSERT_EQ(opened.code, 0);
      ASSERT_EQ(opened.doc->GetObjectCount(), 2);
      EXPECT_EQ(opened.notice, c.refused ? damaged : "");
      const page::Prop3DVal& camera = opened.doc->GetObject(static_cast<int>(which))->props3D;
      const double x = which == 0 ? camera.targetX : camera.targetY;
      if (!c.refused) {
        EXPECT_EQ(x, c.value);
      } else if (which == 0) {
        EXPECT_EQ(camera.targetX, sceneX) << "the scene's own target";
        EXPECT_EQ(camera.targetY, sceneY);
        EXPECT_EQ(camera.targetZ, sceneZ);
      } else {
        EXPECT_EQ(x, 0.0) << "none stored";
      }
      // What opened saves and opens again the same, with no notice.
      const Opened again = Open("again.Z4G", Saved(*opened.doc));
      ASSERT_EQ(again.code, 0);
      EXPECT_EQ(again.notice, "");
      EXPECT_EQ(pagetest::DumpPage(*again.doc), pagetest::DumpPage(*opened.doc));
    }
  }
}

// What the page shows while it opens (a PageShown call after each figure)
// is drawn with every free thread: the reader runs outside the parallel
// part in which the scenes are unpacked.
TEST_F(PageCostTest, WhatThePageShowsWhileItOpensIsDrawnOnEveryFreeThread) {
  SDoc doc;
  doc.SetPageSize(500, 400);
  pagetest::AddStandardFigure(doc, 120, 200);
  pagetest::AddStandardFigure(doc, 360, 200);
  const std::string path = dir_.File("two.Z4G");
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  platform::SetWorkerThreads(3);
  std::size_t mostThreads = 0;
  int calls = 0;
  SDoc back;
  testsupport::PartThreads threads;
  const int code = page::LoadSDoc(back, path, nullptr, [&](SDoc&) {
    // Each part waits for a free thread to take another.
    threads.Forget();
    platform::ParallelFor(3, 1, [&](int, int) { threads.Enter(); });
    mostThreads = std::max(mostThreads, threads.Count());
    ++calls;
  });
  platform::SetWorkerThreads(0);
  ASSERT_EQ(code, 0);
  EXPECT_GE(calls, 3) << "after the header and after each figure";
  EXPECT_GT(mostThreads, 1u);
}

}  // namespace
}  // namespace pagecosttest
