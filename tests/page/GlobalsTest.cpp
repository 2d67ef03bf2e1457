/*
 * Tests of the preference record AppPrefs and the program-wide PnGlobal object, each AppPrefs test
 * working on its own settings file in a fresh temporary folder. The AppPrefs tests check defaults,
 * a save-and-load round trip, reads and writes key by key against tables typed out below, clamping
 * of stored numbers, and the window placement fallback. PnGlobal::Get returns one shared instance,
 * so each PnGlobal test saves what it changes (prefs, undo limit, style, active view, install
 * record) and puts it back, or clears it, before it ends. Later tests then see the state that
 * earlier ones found.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "page/base/AppPrefs.h"
#include "page/model/PnGlobal.h"
#include "page/stored/PropVal.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/text/Cp932.h"
#include "support/IniSection.h"
#include "support/TempDir.h"

namespace {

using page::AppPrefs;
using page::PnGlobal;

// The settings file is only named, never written, so every key is missing and LoadPrefs must leave
// each field as SetDefaults left it.
TEST(AppPrefs, AFreshUserGetsTheDefaults) {
  testsupport::TempDir dir;
  const platform::Settings empty(dir / "Pennet.ini");
  AppPrefs prefs;
  prefs.mMaxUndo = 7;  // loading starts from what the record holds...
  prefs.SetDefaults();  // ...which start-up sets to the defaults first
  prefs.LoadPrefs(empty);
  // Equality with a default-constructed record also requires the constructor and SetDefaults to
  // agree on every field.
  EXPECT_EQ(prefs, AppPrefs());
  EXPECT_EQ(prefs.mMaxUndo, 2);
  EXPECT_EQ(prefs.mZ4Compress, 1);
  EXPECT_EQ(prefs.mHumanAtm, 1);
  EXPECT_EQ(prefs.mWebUse, 1);
  EXPECT_EQ(prefs.mListGapH, 4);
  EXPECT_EQ(prefs.mListGapV, 34);
  // With no placement stored, the default rectangle comes back, 950 by 650 pixels from its corner
  // at 10,10.
  const page::WindowPlacement placement = prefs.RestoreWindowPlacement(false);
  EXPECT_EQ(placement.rect, (platform::RECT{10, 10, 960, 660}));
  EXPECT_EQ(placement.rect.Width(), 950);
  EXPECT_EQ(placement.rect.Height(), 650);
  EXPECT_FALSE(placement.maximise);
}

TEST(AppPrefs, EveryValueSurvivesASaveAndALoad) {
  testsupport::TempDir dir;
  AppPrefs changed;
  // Every field gets a value other than its default, so a field that is not saved or not loaded
  // makes the final comparison fail.
  changed.mLibVImp = 0, changed.mCopyPictFlag = 2, changed.mShowTool = 1, changed.mShow3DTool = 1;
  changed.mZ4Compress = 0, changed.mMaxUndo = 17, changed.mHumanAtm = 2, changed.mCopyPictWarn = 1;
  changed.m3DRotWarn = 1, changed.m3DAngWarn = 1, changed.mApplyWarn = 2;
  // The four last paths include non-ASCII text, an empty entry and a space, which the file must
  // hold unchanged.
  changed.mLastPath = {"/lib/人物", "/lib/道具", "", "/tmp/x y"};
  changed.mLastBtnInd = 3, changed.mWebUse = 0, changed.mWebUseUnset = 0, changed.mListGapH = 9;
  changed.mListGapV = 44, changed.mMLeft = -20, changed.mMTop = 5, changed.mMRight = 1900, changed.mMBottom = 1000;
  changed.mMMax = 1, changed.mSepaPosX = 321, changed.mSepaPosY = 123, changed.mFileBaseInstDate = "2024-05-01";
  changed.mShowNewFile = 1, changed.mLastWebCheckDate = 739000, changed.mLastNewsVersion = 30102;
  changed.mFindRadioInd = 2, changed.mFindCheckWeb = 1;
  {
    platform::Settings settings(dir / "Pennet.ini");
    changed.SavePrefs(settings);
    ASSERT_TRUE(settings.Sync());
  }
  const platform::Settings settings(dir / "Pennet.ini");
  // Each value lies under its own name in section "Prefs".
  EXPECT_EQ(settings.GetInt("Prefs", "mMaxUndo", 0), 17);
  EXPECT_EQ(settings.GetString("Prefs", "mLastPath1"), "/lib/道具");
  EXPECT_EQ(settings.GetString("Prefs", "mFileBaseInstDate"), "2024-05-01");
  AppPrefs loaded;
  loaded.LoadPrefs(settings);
  // Whole-record equality covers any field the spot checks above skip.
  EXPECT_EQ(loaded, changed);
}

// Every value of the settings file with a value of its own, under the name
// the file holds it by (the file is shared with other copies of the
// program, so the names are its layout). Written out here, apart from the
// record's own table, so that two values stored under each other's names
// fail.
struct NamedInt {
  const char* name;
  // A pointer to an int member of AppPrefs, so a single loop can set and read any field. Each
  // value is distinct from every other and lies inside the ranges tested below, so clamping never
  // alters it and two swapped names show.
  int AppPrefs::*field;
  int value;
};
// Built once, on the first call, and shared by both tests that use it.
const std::vector<NamedInt>& NamedInts() {
  static const std::vector<NamedInt> values = {
      {"mLibVImp", &AppPrefs::mLibVImp, 7},
      {"mCopyPictFlag", &AppPrefs::mCopyPictFlag, 3},
      {"mShowTool", &AppPrefs::mShowTool, 1},
      {"mShow3DTool", &AppPrefs::mShow3DTool, 11},
      {"mZ4Compress", &AppPrefs::mZ4Compress, 0},
      {"mMaxUndo", &AppPrefs::mMaxUndo, 17},
      {"mHumanAtm", &AppPrefs::mHumanAtm, 2},
      {"mCopyPictWarn", &AppPrefs::mCopyPictWarn, 5},
      {"m3DRotWarn", &AppPrefs::m3DRotWarn, 6},
      {"m3DAngWarn", &AppPrefs::m3DAngWarn, 8},
      {"mApplyWarn", &AppPrefs::mApplyWarn, 9},
      {"mLastBtnInd", &AppPrefs::mLastBtnInd, 4},
      {"mWebUse", &AppPrefs::mWebUse, 10},
      {"mWebUseUnset", &AppPrefs::mWebUseUnset, 12},
      {"mListGapH", &AppPrefs::mListGapH, 13},
      {"mListGapV", &AppPrefs::mListGapV, 44},
      {"mMLeft", &AppPrefs::mMLeft, -20},
      {"mMTop", &AppPrefs::mMTop, 15},
      {"mMRight", &AppPrefs::mMRight, 1900},
      {"mMBottom", &AppPrefs::mMBottom, 1000},
      {"mMMax", &AppPrefs::mMMax, 16},
      {"mSepaPosX", &AppPrefs::mSepaPosX, 321},
      {"mSepaPosY", &AppPrefs::mSepaPosY, 123},
      {"mShowNewFile", &AppPrefs::mShowNewFile, 18},
      {"mLastWebCheckDate", &AppPrefs::mLastWebCheckDate, 739000},
      {"mLastNewsVersion", &AppPrefs::mLastNewsVersion, 30102},
      {"mFindRadioInd", &AppPrefs::mFindRadioInd, 19},
      {"mFindCheckWeb", &AppPrefs::mFindCheckWeb, 21},
  };
  return values;
}
struct NamedString {
  const char* name;
  // A function returning a reference rather than a member pointer, since a member pointer cannot
  // name one element of the mLastPath array.
  std::string& (*field)(AppPrefs&);
  const char* value;
};
const std::vector<NamedString>& NamedStrings() {
  static const std::vector<NamedString> values = {
      {"mLastPath0", [](AppPrefs& p) -> std::string& { return p.mLastPath[0]; }, "/lib/people"},
      {"mLastPath1", [](AppPrefs& p) -> std::string& { return p.mLastPath[1]; }, "/lib/props"},
      {"mLastPath2", [](AppPrefs& p) -> std::string& { return p.mLastPath[2]; }, "/lib/poses"},
      {"mLastPath3", [](AppPrefs& p) -> std::string& { return p.mLastPath[3]; }, "/lib/scenes"},
      {"mFileBaseInstDate", [](AppPrefs& p) -> std::string& { return p.mFileBaseInstDate; }, "2024-05-01"},
  };
  return values;
}

TEST(AppPrefs, EachValueIsReadFromTheFileUnderItsOwnName) {
  // 28 ints and 5 strings; the count guards against a table edit silently dropping a key.
  ASSERT_EQ(NamedInts().size() + NamedStrings().size(), 33u);
  // The file text is written by hand, not through Settings, so the read is checked against the
  // names typed here and not against the code under test.
  std::string text = "[Prefs]\n";
  for (const NamedInt& v : NamedInts()) text += std::string(v.name) + "=" + std::to_string(v.value) + "\n";
  for (const NamedString& v : NamedStrings()) text += std::string(v.name) + "=" + v.value + "\n";
  testsupport::TempDir dir;
  testsupport::WriteText(dir / "Pennet.ini", text);
  const platform::Settings settings(dir / "Pennet.ini");
  AppPrefs prefs;
  prefs.LoadPrefs(settings);
  // `.*` applies the member pointer to this record; the streamed name tells which key failed.
  for (const NamedInt& v : NamedInts()) EXPECT_EQ(prefs.*v.field, v.value) << v.name;
  for (const NamedString& v : NamedStrings()) EXPECT_EQ(v.field(prefs), v.value) << v.name;
}

TEST(AppPrefs, EachValueIsWrittenToTheFileUnderItsOwnName) {
  AppPrefs prefs;
  std::map<std::string, std::string> expected;
  for (const NamedInt& v : NamedInts()) {
    prefs.*v.field = v.value;
    expected[v.name] = std::to_string(v.value);
  }
  for (const NamedString& v : NamedStrings()) {
    v.field(prefs) = v.value;
    expected[v.name] = v.value;
  }
  testsupport::TempDir dir;
  {
    platform::Settings settings(dir / "Pennet.ini");
    prefs.SavePrefs(settings);
    ASSERT_TRUE(settings.Sync());
  }
  // The whole Prefs section is compared as a map, so a missing key, an extra key or a key under
  // the wrong name all fail.
  EXPECT_EQ(testsupport::IniSectionValues(testsupport::ReadText(dir / "Pennet.ini"), "Prefs"), expected);
}

TEST(AppPrefs, StoredValuesOutsideTheirRangesDoNotTakeEffect) {
  struct Case {
    int stored, undo, gap;
  };
  // MaxUndo is clamped to 1..20 and the two gaps to 1..100. For example, 21 gives an undo of 20
  // but a gap of 21, 101 gives 20 and 100, and 0 or -5 give 1 for both.
  for (const Case c : {Case{0, 1, 1}, Case{-5, 1, 1}, Case{21, 20, 21}, Case{101, 20, 100}, Case{12, 12, 12}}) {
    testsupport::TempDir dir;
    platform::Settings settings(dir / "Pennet.ini");
    settings.SetInt("Prefs", "mMaxUndo", c.stored);
    settings.SetInt("Prefs", "mListGapH", c.stored);
    settings.SetInt("Prefs", "mListGapV", c.stored);
    AppPrefs prefs;
    prefs.LoadPrefs(settings);
    EXPECT_EQ(prefs.mMaxUndo, c.undo) << c.stored;
    EXPECT_EQ(prefs.mListGapH, c.gap) << c.stored;
    EXPECT_EQ(prefs.mListGapV, c.gap) << c.stored;
  }
  // Each gap is held to the range by itself: one out of range, the other in.
  for (const auto& [storedH, storedV, gapH, gapV] :
       std::vector<std::array<int, 4>>{{0, 55, 1, 55}, {66, 500, 66, 100}}) {
    testsupport::TempDir dir;
    platform::Settings settings(dir / "Pennet.ini");
    settings.SetInt("Prefs", "mListGapH", storedH);
    settings.SetInt("Prefs", "mListGapV", storedV);
    AppPrefs prefs;
    prefs.LoadPrefs(settings);
    EXPECT_EQ(prefs.mListGapH, gapH) << storedH;
    EXPECT_EQ(prefs.mListGapV, gapV) << storedV;
  }
}

TEST(AppPrefs, WindowPlacementFallsBackToTheDefaultRectangle) {
  struct Case {
    platform::RECT stored;
    bool maximised, shift;
    platform::RECT rect;
    bool maximise;
  };
  const platform::RECT kDefault{10, 10, 960, 660};
  const platform::RECT kMine{100, 50, 900, 700};
  // The last two stored rectangles differ only in their bottom edge. With -1 the default rectangle
  // comes back, and with 1 the stored one is kept, so the rule's boundary lies between them.
  const Case cases[] = {
      {kMine, false, false, kMine, false},
      {kMine, true, false, kDefault, true},    // closed maximised: maximised over the default
      {kMine, false, true, kDefault, false},   // Shift held: a lost window comes back
      {{0, 0, 0, 0}, false, false, kDefault, false},
      {{-10, -10, 0, -1}, false, false, kDefault, false},
      {{-10, -10, 0, 1}, false, false, {-10, -10, 0, 1}, false},
  };
  for (const Case& c : cases) {
    AppPrefs prefs;
    prefs.StoreWindowPlacement(c.stored, c.maximised);
    // StoreWindowPlacement keeps the maximised state in mMMax as 1 or 0.
    EXPECT_EQ(prefs.mMMax, c.maximised ? 1 : 0);
    const page::WindowPlacement placement = prefs.RestoreWindowPlacement(c.shift);
    EXPECT_EQ(placement.rect, c.rect);
    EXPECT_EQ(placement.maximise, c.maximise);
  }
}

// In the three cases shown, the option is 1 only when both the argument and mFindCheckWeb are 1.
TEST(AppPrefs, TheSearchUsesTheWebOnlyWhileWebUseIsOn) {
  AppPrefs prefs;
  prefs.mFindCheckWeb = 1;
  EXPECT_EQ(prefs.GetFindWebOption(1), 1);
  EXPECT_EQ(prefs.GetFindWebOption(0), 0);
  prefs.mFindCheckWeb = 0;
  EXPECT_EQ(prefs.GetFindWebOption(1), 0);
}

// TakeStartupPrefs copies the undo depth clamped to 1..20, so 2 stays 2, 0 becomes 1 and 99
// becomes 20. It also takes webUse from mWebUse and leaves mWebUseUnset at 0.
TEST(PnGlobal, StartUpTakesTheUndoDepthWithinItsRange) {
  PnGlobal& global = PnGlobal::Get();
  const int keptLimit = global.undoLimit;
  const AppPrefs keptPrefs = *global.prefs;
  for (const auto& [stored, limit] : std::vector<std::pair<int, int>>{{2, 2}, {0, 1}, {99, 20}}) {
    global.prefs->mMaxUndo = stored;
    global.prefs->mWebUse = 0;
    global.TakeStartupPrefs();
    EXPECT_EQ(global.undoLimit, limit);
    EXPECT_EQ(global.webUse, 0);
    EXPECT_EQ(global.prefs->mWebUseUnset, 0);
  }
  *global.prefs = keptPrefs;
  global.undoLimit = keptLimit;
}

TEST(PnGlobal, PersonFilesMatchTheStyleOfThePreferences) {
  struct Case {
    const char* path;
    bool real, manga, heads;
  };
  // In each row, the four checks below expect style 0 (real), 1 (manga) and 2 (heads) to match the
  // r, s and t file respectively. Folder and file names are matched without regard to case, and
  // backslash paths are matched as stored. A file with no extension, or outside the folder,
  // matches every style, while a bare ".Z4H" matches none.
  const Case cases[] = {
      {"/opt/p/Kordex_Lib/Human/基本人物/boyr.Z4H", true, false, false},
      {"/opt/p/Kordex_Lib/Human/基本人物/boys.Z4H", false, true, false},
      {"/opt/p/Kordex_Lib/Human/基本人物/girlt.z4h", false, false, true},
      {"/opt/p/Kordex_Lib/HUMAN/基本人物/girlT.Z4H", false, false, true},  // names differ in case on disk
      {"\\Kordex_Lib\\Human\\基本人物\\boyr.Z4H", true, false, false},     // as stored
      {"/opt/p/Kordex_Lib/Human/基本人物/README", true, true, true},       // no extension
      {"/opt/p/Kordex_Lib/Human/その他/boyr.Z4H", true, true, true},       // outside the folder
      {"/opt/p/Kordex_Lib/Human/基本人物/.Z4H", false, false, false},
  };
  PnGlobal& global = PnGlobal::Get();
  const int kept = global.prefs->mHumanAtm;
  for (const Case& c : cases) {
    global.prefs->mHumanAtm = 0;
    EXPECT_EQ(global.MatchesPersonStyle(c.path), c.real) << c.path;
    global.prefs->mHumanAtm = 1;
    EXPECT_EQ(global.MatchesPersonStyle(c.path), c.manga) << c.path;
    global.prefs->mHumanAtm = 2;
    EXPECT_EQ(global.MatchesPersonStyle(c.path), c.heads) << c.path;
    global.prefs->mHumanAtm = 7;  // any other value reads as manga
    EXPECT_EQ(global.MatchesPersonStyle(c.path), c.manga) << c.path;
  }
  global.prefs->mHumanAtm = kept;
}

// With style 0, the stored boys file resolves to the boyr file beside it, so the person file
// follows the current style. Backslashes become slashes, a leading separator is optional, and an
// empty entry stays empty at its own index.
TEST(PnGlobal, LibraryFilesOfAFigureResolveIntoTheDataFolderInTheCurrentStyle) {
  PnGlobal& global = PnGlobal::Get();
  const int kept = global.prefs->mHumanAtm;
  global.SetInstallRecord("/opt/pennet", "2024-01-02");
  global.prefs->mHumanAtm = 0;
  // As the side file stores them: the separator after the library's name
  // kept, or not.
  const std::vector<std::string> stored = {"\\Human\\基本人物\\boys.Z4H", "", "Tool\\hat.Z4I", "Human/基本人物/face"};
  EXPECT_EQ(global.ResolveLibraryFiles(stored),
            (std::vector<std::string>{"/opt/pennet/Kordex_Lib/Human/基本人物/boyr.Z4H", "",
                                      "/opt/pennet/Kordex_Lib/Tool/hat.Z4I", "/opt/pennet/Kordex_Lib/Human/基本人物/face"}))
      << "entry i belongs to object i";
  EXPECT_EQ(global.GetDataFolder(), "/opt/pennet/Kordex_Lib");
  EXPECT_EQ(global.GetInstallDate(), "2024-01-02");
  global.prefs->mHumanAtm = kept;
  // Clearing the record makes later tests fall back to the running program's folder, which the
  // next checks expect.
  global.SetInstallRecord("", "");
  // Without a record: the folder of the running program.
  EXPECT_TRUE(platform::IsDirectory(global.GetModuleFolder()));
  EXPECT_FALSE(global.GetModuleFolder().empty());
}

// A figure's side file from another copy, or with names code page 932
// cannot hold: each line finds its file by its bytes, whatever they are.
TEST(PnGlobal, StoredSideFileLinesFindTheirFilesByTheirBytes) {
  PnGlobal& global = PnGlobal::Get();
  testsupport::TempDir dir;
  global.SetInstallRecord(dir.Path(), "2024-01-02");
  const std::string things = global.GetDataFolder() + "/Human/物";
  const std::string sofa = "\x83\x5C\x83\x74\x83\x40.Z4I";  // raw Shift-JIS "ソファ"
  std::filesystem::create_directories(things);
  for (const std::string& name : {std::string("café.Z4H"), sofa, std::string("帽子.Z4I")})
    testsupport::WriteText(things + "/" + name, "x");
  // The folder name is stored as code page 932 bytes, as the side file stores it, while the files
  // on disk carry UTF-8 names.
  const std::string folder = "\\Human\\" + *platform::Utf8ToCp932("物") + "\\";
  const std::vector<platform::StoredText> stored = {
      platform::DecodeStoredText(folder + "caf\xC3\xA9.Z4H"),  // UTF-8 bytes, as the side file writes them
      platform::DecodeStoredText(""),
      platform::DecodeStoredText(folder + sofa),
      platform::DecodeStoredText(folder + *platform::Utf8ToCp932("帽子.Z4I")),
      platform::DecodeStoredText(folder + *platform::Utf8ToCp932("無い.Z4I")),
  };
  // A UTF-8 stored name, a raw Shift-JIS name kept byte for byte, and a code page 932 name of 帽子
  // each find the file made above. The missing file still gets a path from its decoded text.
  EXPECT_EQ(global.ResolveLibraryFiles(stored),
            (std::vector<std::string>{things + "/café.Z4H", "", things + "/" + sofa, things + "/帽子.Z4I",
                                      things + "/無い.Z4I"}))
      << "a missing file keeps its path by its text";
  global.SetInstallRecord("", "");
}

TEST(PnGlobal, FoldersOfSkinsAndUserData) {
  testsupport::TempDir dir;
  // XDG_DATA_HOME is pointed at the temporary folder, so the user data folder is made beneath it
  // rather than in the real home.
  testsupport::ScopedEnv data("XDG_DATA_HOME", dir.Path());
  const PnGlobal::SearchDataFolder folder = PnGlobal::GetUserDataFolder();
  EXPECT_EQ(folder.path, dir / "Tamarik/PennetFindFolder020");
  EXPECT_TRUE(folder.kept);
  EXPECT_TRUE(platform::IsDirectory(folder.path));
  // No skins beside a made-up installation: the source tree's.
  PnGlobal& global = PnGlobal::Get();
  // The made-up installation has no skins, so the skin folder found must be the source tree's,
  // which holds button.png.
  global.SetInstallRecord(dir.Path(), "");
  EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(global.GetSkinFolder(), "button.png")));
  global.SetInstallRecord("", "");
}

// A view that records what the bars hand it.
class RecordingView : public page::PnViewLink {
 public:
  void ApplyBarValues(std::span<page::PropVal* const> values, int newCommand, int mode) override {
    // Each call is recorded as count/newCommand/mode, so the test can tell the single-value and
    // multi-value paths apart.
    calls.push_back(std::to_string(values.size()) + "/" + std::to_string(newCommand) + "/" + std::to_string(mode));
  }
  void RunOnFirstSelected(page::CalcVal&) override { calls.push_back("calc"); }
  std::vector<std::string> calls;
};

TEST(PnGlobal, BarValuesReachTheActiveViewOrNothing) {
  PnGlobal& global = PnGlobal::Get();
  page::Prop2DVal value;
  page::Calc3DMoveVal move;
  // With no active view, every call is dropped without error, which is why the expected record
  // below starts only with the calls made after a view is set.
  global.activeView = nullptr;
  global.ApplyPropValue(value, 1, 0);  // dropped without error
  global.RunCalcOnSelection(move);
  RecordingView view;
  global.activeView = &view;
  // A single value reaches the view as a span of one: "1/0/2".
  global.ApplyPropValue(value, 0, 2);
  page::PropLTVal light;
  page::PropVal* const both[] = {&value, &light};
  global.ApplyPropValues(both, 1, 0);
  global.RunCalcOnSelection(move);
  // The local view dies when the test ends, so the shared object must not keep pointing at it.
  global.activeView = nullptr;
  EXPECT_EQ(view.calls, (std::vector<std::string>{"1/0/2", "2/1/0", "calc"}));
}

TEST(PnGlobal, TheCopyBufferOwnsItsObjects) {
  PnGlobal& global = PnGlobal::Get();
  global.ClearCopyBuffer();
  page::SDoc doc;
  global.AddToCopyBuffer(doc.NewGroupObject());
  // A null object is not added, so the count stays at 1.
  global.AddToCopyBuffer(nullptr);
  EXPECT_EQ(global.GetCopyBufferCount(), 1);
  EXPECT_TRUE(global.GetCopyBufferObject(0).flags & page::kObjGroup);
  // Under ExpectedFatalThrows, asking for an index past the end throws Fatal instead of ending the
  // run.
  pagetest::ExpectedFatalThrows fatalThrows;
  EXPECT_THROW(global.GetCopyBufferObject(1), pagetest::FatalThrows::Fatal);
  global.ClearCopyBuffer();
  EXPECT_EQ(global.GetCopyBufferCount(), 0);
}

}  // namespace
