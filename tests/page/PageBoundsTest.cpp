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

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "PageTestSupport.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/MObject.h"
#include "engine/core/ObjectFactory.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "imaging/archive/SArchiver.h"
#include "page/PageFile.h"
#include "page/PageMembers.h"
#include "page/ResultCodes.h"
#include "page/SDoc.h"
#include "page/SFig3D.h"
#include "page/SObj.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace pageboundstest {
namespace {

using page::SDoc;
using pagetest::FigurePageTest;
using pagetest::LeftBehind;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

std::string Deflated(std::string_view text, int level) {
  std::string out(compressBound(text.size()), '\0');
  uLongf length = out.size();
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
                      text.size(), level),
            Z_OK);
  out.resize(length);
  return out;
}

std::string Inflated(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  int result = Z_OK;
  while (result == Z_OK) {
    char piece[65536];
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(piece, sizeof piece - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// A package member as stored.
struct Member {
  std::string name;
  std::uint16_t compressed = 1;
  std::string stored;
};

std::vector<Member> MembersOf(std::string_view packageBytes) {
  imaging::ArcPackage package;
  EXPECT_EQ(package.OpenBytes(packageBytes, "package"), 0);
  std::vector<Member> members;
  for (imaging::PackageEntry entry : package.Entries()) {
    Member member{entry.name, entry.compressed, {}};
    entry.compressed = 0;
    EXPECT_GE(package.ExtractToBytes(entry, member.stored), 0) << entry.name;
    members.push_back(std::move(member));
  }
  return members;
}

void PutLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// The package of the members in their order, laid out as the packer lays
// it out.
std::string PackageOf(const std::array<std::uint8_t, 8>& caller, const std::vector<Member>& members) {
  std::string out(caller.begin(), caller.end());
  PutLe(out, static_cast<std::uint32_t>(members.size()), 4);
  PutLe(out, static_cast<std::uint32_t>(16 + 48 * members.size()), 4);
  std::uint32_t offset = 0;
  for (const Member& m : members) {
    PutLe(out, m.name.rfind("thumb", 0) == 0 ? 1 : 0, 2);
    PutLe(out, m.compressed, 2);
    std::string name = m.name;
    name.resize(32, '\0');
    out += name;
    PutLe(out, static_cast<std::uint32_t>(m.stored.size()), 4);
    PutLe(out, offset, 4);
    PutLe(out, 0, 4);
    offset += static_cast<std::uint32_t>(m.stored.size());
  }
  for (const Member& m : members) out += m.stored;
  return out;
}

Member* Find(std::vector<Member>& members, const std::string& name) {
  for (Member& m : members)
    if (m.name == name) return &m;
  ADD_FAILURE() << "no member " << name;
  return nullptr;
}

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

class PageBoundsTest : public FigurePageTest {
 protected:
  // The page saved by the program, as bytes.
  std::string Saved(const SDoc& doc) {
    const std::string path = dir_.File("saved.Z4G");
    EXPECT_EQ(page::SaveSDoc(doc, path), 0);
    return testsupport::ReadText(path);
  }

  struct Opened {
    int code = 0;
    std::int64_t expanded = 0;  // bytes its members expanded to, tries counted
    std::string notice;
    std::unique_ptr<SDoc> doc = std::make_unique<SDoc>();
  };

  // Opens the bytes as a page with a temporary folder of its own, which
  // must be left empty; keeps the file as a regression input when asked.
  Opened Open(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    testsupport::WriteText(path, bytes);
    if (const char* keep = std::getenv("PENNET_WRITE_PAGE_REGRESSIONS"))
      testsupport::WriteText(std::string(keep) + "/" + name, bytes);
    testsupport::TempDir temp;
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path());
    Opened opened;
    const std::int64_t before = imaging::ArcBytesExpanded();
    opened.code = page::LoadSDoc(*opened.doc, path, &opened.notice);
    opened.expanded = imaging::ArcBytesExpanded() - before;
    EXPECT_EQ(LeftBehind(temp.Path()), "") << name;
    return opened;
  }
};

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
  std::string scenePackage = Inflated(Find(members, sceneName)->stored);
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
       [&](std::vector<Member>& m) { Find(m, sceneName)->stored = Deflated(scenePackage, 1); }, 0, 2, "title",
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
