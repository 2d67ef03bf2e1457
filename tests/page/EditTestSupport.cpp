/*
 * Helpers for page-editing tests: turning a page into byte strings that can be compared, comparing
 * images and strings, checking that the saved mark follows the saved files through one command and
 * its undo, building small pages, and a fake 3D figure with scoped hooks that install it.
 * PageBytes writes the model straight to a stream, while SavedPageBytes goes through
 * WritePageFolder. Both can run inside WithoutView, which clears the view bits only while writing.
 * ScopedFigureFacade and ScopedDropHooks change global state in their constructors and put the
 * earlier values back in their destructors.
 */
#include "EditTestSupport.h"

#include "PageTestSupport.h"

#include <algorithm>
#include <utility>
#include <filesystem>

#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/PageRules.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/model/SFigRect.h"
#include "page/stored/PnFile.h"
#include "platform/files/TempFiles.h"
#include "support/TempDir.h"

namespace pagetest {

using page::SObj;

// The page, its property root, nextId and then the raw rows of each picture are written to one
// stream. After that come the files named "data…" that sit beside it, each as a newline, its name,
// a newline and its contents. They are added in sorted name order so that the directory listing
// order cannot change the result.
std::string PageBytes(const page::SDoc& doc) {
  testsupport::TempDir dir;
  const std::string path = dir / "page.bin";
  {
    page::PnFile out(path, page::PnFile::Mode::kCreateWrite);
    doc.Write(out);
    page::PropGroup::Write(out, doc.Root());
    out.WriteInt(doc.nextId);
    for (const auto& object : doc.Objects()) {
      const platform::Image* picture = object->fig ? object->fig->GetPicture() : nullptr;
      // Objects with no figure, or whose picture is absent or null, add nothing here.
      if (picture == nullptr || picture->IsNull()) continue;
      out.WriteInt(object->id);
      out.WriteInt(picture->Width());
      out.WriteInt(picture->Height());
      out.WriteInt(picture->Bpp());
      // This is the bits of a row rounded up to whole bytes: width 30 at 24 bpp gives (720 + 7) /
      // 8 = 90, and width 10 at 1 bpp gives 2. Bytes past that in a row are not written.
      const std::size_t rowBytes = (static_cast<std::size_t>(picture->Width()) * static_cast<std::size_t>(picture->Bpp()) + 7) / 8;
      for (int y = 0; y < picture->Height(); ++y) out.WriteBytes(picture->Row(y), rowBytes);
    }
    // The file is closed, and its scope ends, before ReadText reads it back below.
    out.Close();
  }
  // Then the scenes the 3D shapes wrote beside the stream, by name.
  std::string bytes = testsupport::ReadText(path);
  std::vector<std::string> members;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    if (entry.path().filename().string().starts_with("data")) members.push_back(entry.path().filename().string());
  std::sort(members.begin(), members.end());
  // Read first and joined once: the scenes run to megabytes each.
  std::vector<std::string> contents;
  std::size_t total = bytes.size();
  for (const std::string& name : members) {
    contents.push_back(testsupport::ReadText(dir / name));
    // Each member adds its name, two newlines and its contents, matching the append below, so the
    // reserve covers the whole result.
    total += name.size() + 2 + contents.back().size();
  }
  bytes.reserve(total);
  for (std::size_t i = 0; i < members.size(); ++i) bytes.append("\n").append(members[i]).append("\n").append(contents[i]);
  return bytes;
}

::testing::AssertionResult SameImageBytes(const platform::Image& a, const platform::Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return ::testing::AssertionFailure() << "sizes differ";
  // Each row is compared as four bytes per pixel. The first byte that differs is reported as a
  // pixel and a channel: byte 13 of row 2 is pixel (3, 2), byte 1.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 4; ++x)
      if (a.Row(y)[x] != b.Row(y)[x])
        return ::testing::AssertionFailure() << "pixel (" << x / 4 << ", " << y << ") byte " << x % 4 << ": "
                                             << int(a.Row(y)[x]) << " against " << int(b.Row(y)[x]);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return ::testing::AssertionFailure() << "the bytes differ from offset " << at << " (sizes " << a.size() << " and "
                                       << b.size() << ")";
}

std::string StructureProblems(const page::SDoc& doc) { return page::PageProblems(doc); }

namespace {

// Runs `write` with the view's bits of every object cleared when
// `withoutView` (for the writing only: no shape is told of it).
template <typename Write>
auto WithoutView(const page::SDoc& doc, bool withoutView, Write write) {
  // Flags are saved in object order and restored by index, so `write` must leave the object list
  // as it found it.
  std::vector<std::uint32_t> flags;
  for (const auto& object : doc.Objects()) {
    flags.push_back(object->flags);
    if (withoutView) object->flags &= ~page::kObjViewFlags;
  }
  auto written = write();
  for (std::size_t i = 0; i < flags.size(); ++i) doc.Objects()[i]->flags = flags[i];
  return written;
}

}  // namespace

std::string ViewlessPageBytes(const page::SDoc& doc) {
  return WithoutView(doc, true, [&] { return PageBytes(doc); });
}

std::string SavedPageBytes(const page::SDoc& doc, bool withoutView) {
  testsupport::TempDir dir;
  const std::string error = WithoutView(doc, withoutView, [&]() -> std::string {
    // The write error is caught inside the lambda, so WithoutView still restores the flags and the
    // message comes back as a string.
    try {
      page::WritePageFolder(doc, dir.Path());
    } catch (const page::PnFileError& e) {
      return e.what();
    }
    return {};
  });
  // The error text is returned in place of the bytes, so a comparison with a written page fails
  // and shows why.
  if (!error.empty()) return "the page cannot be written: " + error;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string bytes;
  // Each file appears as its name, a newline, its contents and a newline, in sorted name order.
  for (const std::string& name : names) bytes += name + "\n" + testsupport::ReadText(dir / name) + "\n";
  return bytes;
}

::testing::AssertionResult MarkFollowsSavedFiles(page::SDoc& doc,
                                                 const std::function<std::unique_ptr<page::SCom>()>& make,
                                                 bool& changed) {
  page::SComs& stack = doc.Commands();
  // The order matters: mark saved, record the files, run the command, then close its group so that
  // a single UndoGroup removes exactly this command. `changed` is set only when the command
  // succeeds.
  stack.MarkSaved();
  const std::string saved = SavedPageBytes(doc);
  if (const int rc = doc.Execute(make()); rc < 0)
    return ::testing::AssertionFailure() << "the command failed with " << rc;
  doc.CloseCommandGroup();
  // The mark has to agree with whether the files changed. After undo, both the files and the mark
  // must be back as they were.
  changed = SavedPageBytes(doc) != saved;
  if (stack.IsChangedSinceSaved() != changed)
    return ::testing::AssertionFailure() << (changed ? "the saved files changed, the page is not marked"
                                                     : "the page is marked, the saved files did not change");
  if (const int rc = stack.UndoGroup(); rc < 0) return ::testing::AssertionFailure() << "undo failed with " << rc;
  if (SavedPageBytes(doc) != saved) return ::testing::AssertionFailure() << "undo did not give the saved files back";
  if (stack.IsChangedSinceSaved()) return ::testing::AssertionFailure() << "undone, the page is still marked";
  return ::testing::AssertionSuccess();
}

SObj& AddRect(page::SDoc& doc, int parentId, double x, double y, double w, double h) {
  page::PropSCVal P;
  P.x = x, P.y = y, P.width = w, P.height = h;
  return AddShape(doc, std::make_unique<page::SFigRect>(), parentId, P);
}

SObj& AddGroup(page::SDoc& doc, int parentId) {
  std::unique_ptr<SObj> group = page::SDoc::NewGroupObject();
  group->parentId = parentId;
  // The reference is taken before the move. It names the same object, which the page now owns.
  SObj& added = *group;
  doc.AddObject(std::move(group), -1, -1);
  return added;
}

SObj& AddFrame(page::SDoc& doc, int parentId, double x, double y, double w, double h) {
  SObj& frame = AddRect(doc, parentId, x, y, w, h);
  frame.SetFlagsAll(page::kObjContainer | page::kObjFrame);
  return frame;
}

std::unique_ptr<platform::Image> GradientPicture(int width, int height) {
  auto image = std::make_unique<platform::Image>(width, height, 32, true);
  // The first channel is 40 * x and the second 50 * y, both wrapping modulo 256 (x = 7 gives 280,
  // which becomes 24). The third channel is 90 and alpha is 255.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image->SetBgra(x, y, platform::Bgra{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(50 * y), 90, 255});
  return image;
}

std::vector<int> IdsOf(const page::SDoc& doc) {
  std::vector<int> ids;
  for (const auto& object : doc.Objects()) ids.push_back(object->id);
  return ids;
}

std::vector<int> SelectedIds(const page::SDoc& doc) {
  std::vector<int> ids;
  for (const auto& object : doc.Objects())
    if (object->IsSelected()) ids.push_back(object->id);
  return ids;
}

std::vector<int> ParentsOf(const page::SDoc& doc) {
  std::vector<int> parents;
  for (const auto& object : doc.Objects()) parents.push_back(object->parentId);
  return parents;
}

void SelectExactly(page::SDoc& doc, const std::vector<int>& ids) {
  for (const auto& object : doc.Objects())
    object->SetSelected(std::find(ids.begin(), ids.end(), object->id) != ids.end());
}

std::unique_ptr<page::SDoc> MakeNestedPage() {
  auto doc = std::make_unique<page::SDoc>(20);
  // Each container is added before its members, so every parentId names an object already on the
  // page.
  AddRect(*doc, -1, 50, 50);                 // 1000 A
  const int g1 = AddGroup(*doc, -1).id;      // 1001 G1
  const int g2 = AddGroup(*doc, g1).id;      // 1002 G2
  AddRect(*doc, g2, 100, 100);               // 1003 a
  AddRect(*doc, g2, 140, 100);               // 1004 b
  AddRect(*doc, g1, 120, 160);               // 1005 c
  const int f = AddFrame(*doc, -1, 300, 300).id;  // 1006 F
  AddRect(*doc, f, 280, 290);                // 1007 d
  AddRect(*doc, -1, 400, 60);                // 1008 E
  return doc;
}

// ---- the stand-in 3D figure ------------------------------------------------------

void FakeFigureShape::Write(page::PnFile& file, int /*objectId*/) const {
  // Every field the fake keeps is written, so changing any one of them changes the page bytes.
  file.WriteInt(pose);
  file.WriteString(prop);
  file.WriteInt(static_cast<std::int32_t>(colour));
  file.WriteBool(mirrored);
  file.WriteBool(editing);
}

int FakeFigureShape::ApplyLibraryFile(const std::string& path, int /*figure*/, std::string& replaced) {
  // A path containing "bad" fails with nothing changed. Otherwise the old prop goes into a fresh
  // temp file named in `replaced`, which RestoreLibraryFiles reads back. If no temp name can be
  // made, prop also stays as it was.
  if (path.find("bad") != std::string::npos) return page::kResultCannotApply;
  if (!platform::PnUtilMakeTempFileName(replaced)) return page::kResultDiskFull;
  testsupport::WriteText(replaced, prop);
  prop = path;
  return 0;
}

int FakeFigureShape::RestoreLibraryFiles(const std::string& saved, int /*figure*/) {
  prop = testsupport::ReadText(saved);
  return 0;
}

int FakeFigureShape::SetPartColor(int /*objectIndex*/, int /*face*/, platform::COLORREF newColour,
                                  bool /*selected*/) {
  const platform::COLORREF previous = colour;
  // The previous colour is returned, so a caller can set it back.
  colour = newColour;
  return static_cast<int>(previous);
}

bool FakeFigureShape::MirrorHorizontal() {
  // This toggles, so two calls return the figure to where it started.
  mirrored = !mirrored;
  return true;
}

namespace {

// RestoreAnimState casts the states it receives to this type, so it must be given states made by
// this facade.
struct FakeStates : page::SAnimStates {
  explicit FakeStates(int p) : pose(p) {}
  int pose;
};

FakeFigureShape* FigureOf(SObj& object) { return dynamic_cast<FakeFigureShape*>(object.fig.get()); }

}  // namespace

std::unique_ptr<page::SFig> FakeFigureFacade::MakeFigureShape(const std::string& path, bool /*plain*/, int& result) {
  // A path containing "bad" fails with a null shape. Any other path gives a new fake, and the path
  // itself is not used.
  if (path.find("bad") != std::string::npos) {
    result = page::kResultCannotOpen;
    return nullptr;
  }
  result = 0;
  return std::make_unique<FakeFigureShape>();
}

int FakeFigureFacade::ApplyAnimationFile(SObj& object, const std::string& path, int /*figure*/,
                                         std::unique_ptr<page::SAnimStates>& saved) {
  FakeFigureShape* figure = FigureOf(object);
  if (figure == nullptr) return page::kResultCannotApply;
  // The pose is saved before it changes. The new pose is the path's length, so "walk.anim" gives
  // 9.
  saved = std::make_unique<FakeStates>(figure->pose);
  figure->pose = static_cast<int>(path.size());
  return 0;
}

int FakeFigureFacade::RestoreAnimations(SObj& object, int figure, const page::SAnimStates& saved) {
  (void)figure;
  // The figure index is not used. This delegates to RestoreAnimState, which checks the object's
  // figure.
  return RestoreAnimState(object, saved);
}

std::unique_ptr<page::SAnimStates> FakeFigureFacade::SaveAnimState(SObj& object, int /*figure*/) {
  FakeFigureShape* figure = FigureOf(object);
  // Objects whose figure is not a FakeFigureShape give null.
  return figure ? std::make_unique<FakeStates>(figure->pose) : nullptr;
}

int FakeFigureFacade::RestoreAnimState(SObj& object, const page::SAnimStates& states) {
  FakeFigureShape* figure = FigureOf(object);
  if (figure == nullptr) return page::kResultCannotApply;
  figure->pose = static_cast<const FakeStates&>(states).pose;
  return 0;
}

// The global points at the member facade only while this object lives. The destructor puts the
// previous pointer back.
ScopedFigureFacade::ScopedFigureFacade() : previous_(page::PnGlobal::Get().figures) {
  page::PnGlobal::Get().figures = &facade;
}

ScopedFigureFacade::~ScopedFigureFacade() { page::PnGlobal::Get().figures = previous_; }

SObj& AddFakeFigure(page::SDoc& doc, double x, double y) {
  page::PropSCVal P;
  P.x = x, P.y = y, P.width = 80, P.height = 120;
  return AddShape(doc, std::make_unique<FakeFigureShape>(), -1, P);
}

// The pending library path, the message hook, the layout hook and the prefs are each swapped out
// here and restored in the destructor. The message hook records each text and answers OK. The
// layout hook counts questions and returns layoutAnswer. The prefs start fresh.
ScopedDropHooks::ScopedDropHooks()
    : previousPath_(page::PnGlobal::Get().pendingLibPath),
      previousMessage_(platform::SetMessageHook([this](const std::string& text, const std::string&, unsigned) {
        messages.push_back(text);
        return platform::kIdOk;
      })),
      previousLayout_(page::SetHumanLayoutHook([this] {
        ++layoutQuestions;
        return layoutAnswer;
      })),
      prefs_(std::exchange(page::PnGlobal::Get().prefs, std::make_unique<page::AppPrefs>())) {}

ScopedDropHooks::~ScopedDropHooks() {
  page::PnGlobal::Get().pendingLibPath = previousPath_;
  platform::SetMessageHook(previousMessage_);
  page::SetHumanLayoutHook(previousLayout_);
  page::PnGlobal::Get().prefs = std::move(prefs_);
}

}  // namespace pagetest
