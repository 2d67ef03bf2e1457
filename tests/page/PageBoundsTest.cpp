// Small or damaged page files cost bounded work and never the program:
// members expanding far past what they can hold, members the page never
// names, groups nested past any real scene, an empty object in a figure's
// group and packages whose directory the layout excludes. Each page is made
// with the program's writers and byte edits; each opens or is refused with
// its own code, within a bound on the bytes its members expand to, and
// leaves nothing in the temporary folder.
//
// PENNET_WRITE_PAGE_REGRESSIONS=<folder> also writes each page there (the
// fuzz replays keep them in tests/fuzz/regressions/page_file).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "PagePackageSupport.h"
#include "PageTestSupport.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/MObject.h"
#include "engine/core/ObjectFactory.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "page/stored/PageMembers.h"
#include "platform/files/File.h"
#include "support/TempDir.h"

namespace pageboundstest {
namespace {

using page::SDoc;
using pagetest::Deflated;
using pagetest::Find;
using pagetest::Inflated;
using pagetest::Member;
using pagetest::MembersOf;
using pagetest::PackageOf;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// A scene of groups nested `depth` deep (the outermost a child of the
// scene, at depth 1), an empty object inside the innermost.
std::unique_ptr<engine::MDocObj> NestedGroups(int depth) {
  auto scene = std::make_unique<engine::MDocObj>();
  engine::MGroupObj* group = new engine::MGroupObj();
  EXPECT_TRUE(scene->AddChild(group));
  for (int level = 1; level < depth; ++level) {
    auto* inner = new engine::MGroupObj();
    EXPECT_TRUE(group->AddChild(inner));
    group = inner;
  }
  EXPECT_TRUE(group->AddChild(new engine::MObject()));
  return scene;
}

// A page of a rectangle and a 3D shape holding the scene.
std::unique_ptr<SDoc> PageWithScene(std::unique_ptr<engine::MDocObj> scene) {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(300, 300);
  auto library = std::make_unique<facade::KxLibR>();
  library->SetScene(std::move(scene));
  auto shape = std::make_unique<page::SFig3D>();
  shape->SetScene(std::move(library));
  page::PropSCVal box;
  box.x = box.y = 150, box.width = box.height = 100;
  pagetest::AddShape(*doc, std::move(shape), -1, box);
  pagetest::AddRect(*doc, -1, 40, 40);
  doc->thumbText1 = "title";
  return doc;
}

using PageBoundsTest = pagetest::PageFileCostTest;

// Members expanding far past what they can hold, and members nobody names:
// the page opens (a thumbnail left out) or is refused as damaged, and the
// work stays within the bound of the member's kind or the ratio to its
// stored size, far below what the member would expand to.
TEST_F(PageBoundsTest, MembersExpandingPastTheirBoundsCostOnlyTheBound) {
  const std::string clean = Saved(*PageWithScene(NestedGroups(2)));
  const Opened plain = Open("plain.Z4G", clean);
  ASSERT_EQ(plain.code, 0);
  ASSERT_EQ(plain.doc->GetObjectCount(), 2);
  ASSERT_EQ(plain.doc->thumbText1, "title");
  ASSERT_EQ(plain.notice, "");
  std::vector<Member> members = MembersOf(clean);
  const std::string sceneName = page::SceneMemberName(plain.doc->GetObject(0)->id);
  // Deflated at the best level: about a thousand to one, past any writer's.
  const std::string zeros16 = Deflated(std::string(16 * kMiB, '\0'), 9);
  const std::int64_t pastTheRatio = 3 * imaging::kArcDeflateRatioLimit * static_cast<std::int64_t>(zeros16.size());
  // Deflated as the writers deflate: within the ratio.
  const std::string zeros4 = Deflated(std::string(4 * kMiB, '\0'), 1);
  const std::string streamAndZeros =
      Deflated(Inflated(Find(members, page::kPageStreamName)->stored) + std::string(16 * kMiB, '\0'), 9);
  // The scene's package lies in the page as it was written (stored).
  const Member& sceneMember = *Find(members, sceneName);
  std::string scenePackage = sceneMember.compressed ? Inflated(sceneMember.stored) : sceneMember.stored;
  {
    std::vector<Member> inner = MembersOf(scenePackage);
    Find(inner, "data.Z4T")->stored = zeros16;
    std::array<std::uint8_t, 8> caller{};
    std::copy(scenePackage.begin(), scenePackage.begin() + 8, caller.begin());
    scenePackage = PackageOf(caller, inner);
  }

  struct Case {
    const char* name;
    std::function<void(std::vector<Member>&)> edit;
    int code;
    int objects;
    std::string title;
    std::string notice;
    std::int64_t mostExpanded;  // beyond what the plain page costs
  };
  const std::string damagedData = page::ErrorMessageOfCode(page::kResultDamagedData);
  const Case cases[] = {
      {"thumbnail-text-expanding-16-MB.Z4G",
       [&](std::vector<Member>& m) { Find(m, "thumb1.txt")->stored = zeros16; }, 0, 2, "", "",
       3 * imaging::kArcThumbnailTextLimit},
      {"thumbnail-picture-expanding-16-MB.Z4G",
       [&](std::vector<Member>& m) { m.insert(m.begin(), {"thumb3.jpg", 1, zeros16}); }, 0, 2, "title", "",
       pastTheRatio},
      {"page-stream-followed-by-16-MB-of-zeros.Z4G",
       [&](std::vector<Member>& m) { Find(m, page::kPageStreamName)->stored = streamAndZeros; },
       page::kResultDamaged, 0, "", "",
       3 * imaging::kArcDeflateRatioLimit * static_cast<std::int64_t>(streamAndZeros.size())},
      {"four-scene-members-the-page-never-names.Z4G",
       [&](std::vector<Member>& m) {
         for (int id : {777001, 777002, 777003, 777004}) m.push_back({page::SceneMemberName(id), 1, zeros4});
       },
       0, 2, "title", "", 0},
      {"scene-package-records-expanding-16-MB.Z4G",
       [&](std::vector<Member>& m) { *Find(m, sceneName) = {sceneName, 1, Deflated(scenePackage, 1)}; }, 0, 2, "title",
       damagedData, pastTheRatio},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Member> edited = members;
    c.edit(edited);
    const Opened opened = Open(c.name, PackageOf(page::kPageCallerBytes, edited));
    EXPECT_EQ(opened.code, c.code);
    EXPECT_EQ(opened.doc->GetObjectCount(), c.objects);
    if (c.code == 0) {
      EXPECT_EQ(opened.doc->thumbText1, c.title);
      EXPECT_EQ(opened.notice, c.notice);
    }
    EXPECT_LE(opened.expanded, plain.expanded + c.mostExpanded);
  }
}

// Groups nested past any real scene are a damaged scene: the 3D shape is
// kept as stored (the page opens with the damaged-data notice) instead of
// reading one call deeper a level until the stack runs out. Just within
// the bound the scene reads.
TEST_F(PageBoundsTest, AShapeOfGroupsNestedPastTheBoundIsKeptAsStored) {
  struct Case {
    const char* name;
    int depth;
    bool read;
  };
  const Case cases[] = {
      // The empty object inside the innermost group is one level deeper.
      {"scene-objects-nested-at-the-bound.Z4G", engine::kDeepestObjectNesting - 1, true},
      {"scene-objects-nested-one-past-the-bound.Z4G", engine::kDeepestObjectNesting, false},
      {"scene-groups-nested-5000-deep.Z4G", 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened opened = Open(c.name, Saved(*PageWithScene(NestedGroups(c.depth))));
    ASSERT_EQ(opened.code, 0);
    ASSERT_EQ(opened.doc->GetObjectCount(), 2);
    const page::SFig3D& shape = pagetest::Figure3DOf(*opened.doc->GetObject(0));
    EXPECT_EQ(shape.IsKeptAsStored(), !c.read);
    EXPECT_EQ(opened.notice, c.read ? "" : page::ErrorMessageOfCode(page::kResultDamagedData));
    // Drawn, saved and freed too: every walk over the tree goes as deep.
    const platform::Image drawn = pagetest::DrawPage(*opened.doc);
    EXPECT_FALSE(drawn.IsNull());
    EXPECT_EQ(page::SaveSDoc(*opened.doc, dir_.File("again.Z4G")), 0);
  }
}

// A figure's group holding an empty object ahead of the figure (a record
// the reader accepts) opens, and the figure is found and posable.
TEST_F(PageBoundsTest, AFigureAfterAnEmptyObjectInItsGroupOpensPosable) {
  SDoc doc;
  doc.SetPageSize(300, 400);
  page::SObj& object = pagetest::AddStandardFigure(doc, 150, 200);
  engine::MDocObj* scene = pagetest::Figure3DOf(object).GetScene()->GetScene();
  engine::MGroupObj* figureGroup = nullptr;
  for (int i = 0; i < scene->GetChildCount(); ++i) {
    engine::MObject* child = scene->ChildAt(i);
    if (child->GetType() == engine::kObjectGroup && static_cast<engine::MGroupObj*>(child)->HasBoneChild(true))
      figureGroup = static_cast<engine::MGroupObj*>(child);
  }
  ASSERT_NE(figureGroup, nullptr);
  engine::PtrArray children;
  figureGroup->GetChildren(children);
  for (int i = 0; i < children.count; ++i) figureGroup->RemoveChild(static_cast<engine::MObject*>(children[i]));
  ASSERT_TRUE(figureGroup->AddChild(new engine::MObject()));
  for (int i = 0; i < children.count; ++i) ASSERT_TRUE(figureGroup->AddChild(static_cast<engine::MObject*>(children[i])));
  ASSERT_EQ(figureGroup->ChildAt(0)->GetType(), engine::kObjectEmpty);

  const Opened opened = Open("figure-after-an-empty-object.Z4G", Saved(doc));
  ASSERT_EQ(opened.code, 0);
  ASSERT_EQ(opened.doc->GetObjectCount(), 1);
  EXPECT_EQ(opened.notice, "");
  EXPECT_TRUE(opened.doc->GetObject(0)->HasPosableFigure());
  EXPECT_TRUE(pagetest::PoseABone(*opened.doc->GetObject(0), {108, 218}, 40, 0));
}

// A zlib stream of `bytes` zeros as the writers deflate (level 1, within
// the ratio), made a megabyte at a time.
std::string DeflatedZeros(std::int64_t bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 1), Z_OK);
  const std::string zeros(static_cast<std::size_t>(kMiB), '\0');
  std::string out;
  char piece[65536];
  for (std::int64_t left = bytes;;) {
    const std::int64_t now = std::min<std::int64_t>(left, kMiB);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(now);
    left -= now;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(piece);
      z.avail_out = sizeof piece;
      result = deflate(&z, flush);
      out.append(piece, sizeof piece - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

// A page whose three thumbnail members each expand to 100 MB of zeros opens
// without them, each stopped at its kind's ceiling (every try to grow the
// room counted: less than twice the ceiling and the first room), never
// expanded whole to be found too large.
TEST_F(PageBoundsTest, ThumbnailMembersOfAHundredMegabytesStopAtTheirCeilings) {
  const std::string clean = Saved(*PageWithScene(NestedGroups(2)));
  const Opened plain = Open("plain.Z4G", clean);
  ASSERT_EQ(plain.code, 0);
  std::vector<Member> members = MembersOf(clean);
  const std::string zeros100 = DeflatedZeros(100 * kMiB);
  for (const char* name : {"thumb1.txt", "thumb2.txt", "thumb3.jpg"}) {
    if (Member* member = std::string(name) == "thumb3.jpg" ? nullptr : Find(members, name))
      member->stored = zeros100;
    else
      members.insert(members.begin(), {name, 1, zeros100});
  }
  const Opened opened = Open("thumbnails-of-300-MB-of-zeros.Z4G", PackageOf(page::kPageCallerBytes, members));
  EXPECT_EQ(opened.code, 0);
  EXPECT_EQ(opened.doc->GetObjectCount(), 2);
  EXPECT_EQ(opened.doc->thumbText1, "");
  EXPECT_TRUE(opened.doc->thumbImage.IsNull());
  EXPECT_LE(opened.expanded - plain.expanded,
            3 * (2 * imaging::kArcThumbnailTextLimit + imaging::kArcThumbnailPictureLimit));
  // The refused picture is never decoded: no more pixels than the plain
  // page's thumbnail.
  EXPECT_LE(opened.pictureBytes, plain.pictureBytes);
}

// A thumbnail picture of 5 bytes (the start of a JPEG, no frame) is
// refused by the picture gate before the codec reads a byte (the codec
// once answered a form it never read from it); the page opens, its texts
// kept.
TEST_F(PageBoundsTest, AThumbnailPictureOfFiveBytesIsLeftOut) {
  std::vector<Member> members = MembersOf(Saved(*PageWithScene(NestedGroups(2))));
  members.insert(members.begin(), {"thumb3.jpg", 0, std::string("\xFF\xD8\xFF\xE0\x00", 5)});
  const Opened opened = Open("thumbnail-picture-of-5-bytes.Z4G", PackageOf(page::kPageCallerBytes, members));
  EXPECT_EQ(opened.code, 0);
  EXPECT_EQ(opened.doc->GetObjectCount(), 2);
  EXPECT_EQ(opened.doc->thumbText1, "title");
  EXPECT_TRUE(opened.doc->thumbImage.IsNull());
}

// A member's compressed flag other than 0 or 1, and a second member of a
// name (the page stream's, any case): the layout has neither, and the
// package is refused as damaged before anything is extracted.
TEST_F(PageBoundsTest, APackageWhoseDirectoryTheLayoutExcludesIsRefused) {
  const std::string clean = Saved(*PageWithScene(NestedGroups(2)));
  std::vector<Member> members = MembersOf(clean);
  struct Case {
    const char* name;
    std::function<void(std::vector<Member>&)> edit;
  };
  const Case cases[] = {
      {"page-stream-compressed-flag-7.Z4G", [](std::vector<Member>& m) { Find(m, page::kPageStreamName)->compressed = 7; }},
      {"thumbnail-compressed-flag-2.Z4G", [](std::vector<Member>& m) { Find(m, "thumb1.txt")->compressed = 2; }},
      {"page-stream-twice.Z4G",
       [](std::vector<Member>& m) {
         Member second = *Find(m, page::kPageStreamName);
         m.push_back(second);
       }},
      {"page-stream-twice-in-other-case.Z4G",
       [](std::vector<Member>& m) {
         Member second = *Find(m, page::kPageStreamName);
         second.name = "SDOC.z4g";
         m.push_back(second);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Member> edited = members;
    c.edit(edited);
    const Opened opened = Open(c.name, PackageOf(page::kPageCallerBytes, edited));
    // The file opens but its directory is unsound: damaged.
    EXPECT_EQ(opened.code, page::kResultDamaged);
    EXPECT_EQ(opened.doc->GetObjectCount(), 0);
    EXPECT_EQ(opened.expanded, 0);
  }
  // The same members laid out again open: the cases fail for their edit.
  const Opened again = Open("laid-out-again.Z4G", PackageOf(page::kPageCallerBytes, members));
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.doc->GetObjectCount(), 2);
}

}  // namespace
}  // namespace pageboundstest
