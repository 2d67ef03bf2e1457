// The material library's files: a generated library with categories,
// basic persons in three styles, link and short-cut files, keyword files
// with Japanese words, the data-file list and the search result file; text
// files and names from other copies of the program, where one odd byte
// costs its own line or character, never the file, and names that
// Shift-JIS cannot hold are still listed and found.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "page/base/AppPrefs.h"
#include "page/library/LibraryFiles.h"
#include "page/library/LibrarySearch.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"
#include "platform/text/Cp932.h"
#include "support/TempDir.h"

namespace {

using namespace page::library;

using librarytest::Put;
using librarytest::Sjis;
using librarytest::Titles;

class LibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    global.SetInstallRecord(dir.Path(), "2026-12-01");
    if (!global.prefs) global.prefs = std::make_unique<page::AppPrefs>();
    savedStyle = global.prefs->mHumanAtm;
    global.prefs->mHumanAtm = 1;
    data = global.GetDataFolder();
    context.dataFolder = data;
    const std::string balloons = data + "/Object/吹き出し";
    Put(balloons + "/丸い吹き出し.z4g", "page");
    Put(balloons + "/ギザギザ.Z4G", "page");
    Put(balloons + "/雲.png", "png");
    Put(balloons + "/readme.txt", "not material");
    Put(data + "/Object/コマ割り.layout/四コマ.z4g", "page");
    const std::string persons = data + "/Human/基本人物";
    for (const char* name : {"男性r.z4h", "男性s.z4h", "男性t.z4h"}) Put(persons + "/" + name, "figure");
    // Links: one to a folder of the library, an empty one, "WebObj", one to nothing.
    Put(data + "/Object/人物へ.z4j", Sjis("Human\\基本人物"));
    Put(data + "/Object/空.z4j", "");
    Put(data + "/Object/ウェブ.z4j", "WebObj");
    Put(data + "/Object/無い.z4j", Sjis("Human\\無い"));
    // A short-cut file naming a picture elsewhere and a missing one.
    Put(balloons + "/PennetShortCut.txt", Sjis("Object\\コマ割り.layout\\四コマ.z4g\r\nObject\\無い.png\r\n\r\n"));
  }
  void TearDown() override { global.prefs->mHumanAtm = savedStyle; }

  page::PnGlobal& global = page::PnGlobal::Get();
  testsupport::TempDir dir;
  std::string data;
  LibraryContext context;
  int savedStyle = 1;
};

TEST_F(LibraryFixture, TreeShowsFolderTitlesAndLinksThatLeadSomewhere) {
  std::vector<TreeEntry> entries;
  int rc = 1;
  ASSERT_TRUE(ListTreeChildren(context, data + "/Object", entries, rc));
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].title, "コマ割り");  // the part after the last dot is left out
  EXPECT_EQ(entries[0].image, kImageFolder);
  EXPECT_EQ(entries[1].title, "吹き出し");
  EXPECT_EQ(entries[2].title, "人物へ");
  EXPECT_EQ(entries[2].path, data + "/Human/基本人物");
  EXPECT_EQ(entries[2].image, kImageLink);
}

TEST_F(LibraryFixture, ListsMaterialsKindByKindThenShortCutsAsLinks) {
  const std::vector<ListItem> items = ListFolderItems(context, global, data + "/Object/吹き出し");
  EXPECT_EQ(Titles(items), (std::vector<std::string>{"ギザギザ", "丸い吹き出し", "雲", "四コマ*"}));
  EXPECT_EQ(items[3].path, data + "/Object/コマ割り.layout/四コマ.z4g");
}

TEST_F(LibraryFixture, BasicPersonsFollowThePersonStyle) {
  const std::string persons = data + "/Human/基本人物";
  const struct {
    int style;
    const char* title;
  } cases[] = {{0, "男性r"}, {1, "男性s"}, {2, "男性t"}};
  for (const auto& c : cases) {
    global.prefs->mHumanAtm = c.style;
    EXPECT_EQ(Titles(ListFolderItems(context, global, persons)), std::vector<std::string>{c.title}) << c.style;
  }
}

TEST_F(LibraryFixture, PageOfAPathNeedsTheDataFolderAsAWholePrefix) {
  std::string root;
  EXPECT_EQ(FindPageOfPath(data, data + "/Human/基本人物", root), 1);
  EXPECT_EQ(root, data + "/Human");
  EXPECT_EQ(FindPageOfPath(data, data + "/NewWebObj/x", root), 3);
  EXPECT_EQ(FindPageOfPath(data, data + "/Pose", root), 2);
  // The data folder inside another path, or as the start of a longer name.
  EXPECT_EQ(FindPageOfPath(data, "/elsewhere" + data + "/Object/x", root), -1);
  EXPECT_EQ(FindPageOfPath(data, data + "2/Object/x", root), -1);
  EXPECT_EQ(FindPageOfPath(data, data + "/Other/x", root), -1);
  EXPECT_EQ(FindPageOfPath(data, data, root), -1);
}

TEST(LibrarySearchWords, AsciiAndIdeographicSpacesCutAlike) {
  EXPECT_EQ(SplitSearchWords("猫 犬"), SplitSearchWords("猫　犬"));
  EXPECT_EQ(SplitSearchWords("  猫　 　犬 "), (std::vector<std::string>{"猫", "犬"}));
  EXPECT_TRUE(SplitSearchWords(" 　 ").empty());
}

TEST(LibraryKeywordSearch, BlocksMatchAllOrAnyWordAndOpenBlocksNever) {
  const std::vector<std::string> lines = {"*Object\\吹き出し\\雲", "くも", "ふきだし", "",
                                          "*Human\\基本人物\\男性", "おとこ", "ひと", "",
                                          "*Pose\\歩く", "あるく", "ふきだし"};  // never closed
  std::vector<std::string> all, any;
  SearchKeywordLines(lines, {"ふきだし", "くも"}, "", false, all);
  SearchKeywordLines(lines, {"ふきだし", "ひと"}, "http://x/", true, any);
  EXPECT_EQ(all, std::vector<std::string>{"Object\\吹き出し\\雲"});
  EXPECT_EQ(any, (std::vector<std::string>{"http://x/Object\\吹き出し\\雲", "http://x/Human\\基本人物\\男性"}));
}

// "ア" (83 41) followed by "C" reads, byte by byte, as the trail byte "A"
// and "C": a Shift-JIS byte search for "AC" would find it.
TEST_F(LibraryFixture, WordsNeverMatchAcrossAShiftJisCharacterBoundary) {
  Put(GetKeywordFilePath(data, 0), Sjis("*丸い吹き出し\r\nアC\r\n\r\n"));
  Put(GetKeywordFilePath(data, 3), Sjis("*雲\r\nまるい　くも\r\n\r\n"));
  std::string date;
  const std::string list = RebuildDataFileList(data, dir.Path(), "d1", date, false);
  ASSERT_FALSE(list.empty());
  for (const char* word : {"AC", "A"}) {
    const SearchOutcome outcome = RunLibrarySearch(list, data, dir.Path(), word, false, {});
    EXPECT_EQ(outcome.count, 0) << word;
  }
  const SearchOutcome hit = RunLibrarySearch(list, data, dir.Path(), "アC", false, {});
  EXPECT_EQ(hit.count, 1);
  const SearchOutcome cloud = RunLibrarySearch(list, data, dir.Path(), "くも", false, {});
  ASSERT_EQ(cloud.status, SearchOutcome::kDone);
  // The result file is a short-cut file: its folder lists exactly the matches.
  EXPECT_EQ(testsupport::ReadText(cloud.resultFile), Sjis("Object\\吹き出し\\雲.png\r\n"));
  EXPECT_EQ(Titles(ListFolderItems(context, global, dir.Path())), std::vector<std::string>{"雲*"});
}

TEST_F(LibraryFixture, DataFileListGoesByCategoryFoldersFirstThenKinds) {
  std::string date;
  const std::string list = RebuildDataFileList(data, dir.Path(), "d1", date, false);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(date, "d1");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(list, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Object\\コマ割り.layout", "Object\\吹き出し", "Object\\コマ割り.layout\\四コマ.z4g",
                       "Object\\吹き出し\\ギザギザ.Z4G", "Object\\吹き出し\\丸い吹き出し.z4g",
                       "Object\\吹き出し\\雲.png", "Human\\基本人物", "Human\\基本人物\\男性r.z4h",
                       "Human\\基本人物\\男性s.z4h", "Human\\基本人物\\男性t.z4h"}));
  EXPECT_NE(testsupport::ReadText(list).find("\r\n"), std::string::npos);
  // Kept for the same installation, even with new files; rebuilt when forced.
  Put(data + "/Pose/歩く.z4e", "pose");
  RebuildDataFileList(data, dir.Path(), "d1", date, false);
  ASSERT_TRUE(ReadTextLines(list, lines));
  EXPECT_EQ(lines.size(), 10u);
  RebuildDataFileList(data, dir.Path(), "d1", date, true);
  ASSERT_TRUE(ReadTextLines(list, lines));
  EXPECT_EQ(lines.size(), 11u);
}

// The data-file list as bytes: Shift-JIS paths under the data folder with
// backslashes, one a line, each ended by CR LF. Read back by the search, a
// hand-built list is taken line by line: a line without a backslash is
// passed over, and only a line's tail (from its last backslash on) is
// searched, so a word in a folder name alone does not choose it.
TEST_F(LibraryFixture, TheDataFileListIsShiftJisLinesAndItsTailsAreSearched) {
  std::string date;
  const std::string list = RebuildDataFileList(data, dir.Path(), "d1", date, true);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(testsupport::ReadText(list),
            Sjis("Object\\コマ割り.layout\r\nObject\\吹き出し\r\nObject\\コマ割り.layout\\四コマ.z4g\r\n"
                 "Object\\吹き出し\\ギザギザ.Z4G\r\nObject\\吹き出し\\丸い吹き出し.z4g\r\n"
                 "Object\\吹き出し\\雲.png\r\nHuman\\基本人物\r\nHuman\\基本人物\\男性r.z4h\r\n"
                 "Human\\基本人物\\男性s.z4h\r\nHuman\\基本人物\\男性t.z4h\r\n"));

  Put(list, Sjis("Object\\空\\雲.png\r\n雲だけ\r\nHuman\\雲の人\\男.z4h\r\nPose\\雲\\走る.z4e\r\nObject\\空\\雲2.png\r\n"));
  const SearchOutcome outcome = RunLibrarySearch(list, data, dir.Path(), "雲", false, {});
  ASSERT_EQ(outcome.status, SearchOutcome::kDone);
  EXPECT_EQ(outcome.count, 2);
  EXPECT_EQ(testsupport::ReadText(outcome.resultFile), Sjis("Object\\空\\雲.png\r\nObject\\空\\雲2.png\r\n"));
}

TEST_F(LibraryFixture, AFailedListWriteKeepsTheOldDateAndList) {
  std::string date = "old";
  const std::string missing = dir.File("no/such/folder");
  EXPECT_TRUE(RebuildDataFileList(data, missing, "new", date, false).empty());
  EXPECT_EQ(date, "old");  // the next start tries again
}

TEST_F(LibraryFixture, TooManyResultsStopAtTheLimit) {
  for (int i = 0; i < 230; ++i) Put(data + "/Object/多い/item" + std::to_string(i) + ".png", "p");
  std::string date;
  const std::string list = RebuildDataFileList(data, dir.Path(), "d1", date, false);
  const SearchOutcome outcome = RunLibrarySearch(list, data, dir.Path(), "item", false, {});
  EXPECT_EQ(outcome.count, kMaxSearchResults);
  EXPECT_TRUE(outcome.truncated);
  // Only spaces: every line with "all words", none with "any word".
  EXPECT_EQ(RunLibrarySearch(list, data, dir.Path(), " ", true, {}).count, 0);
  EXPECT_EQ(RunLibrarySearch(list, data, dir.Path(), " ", false, {}).count, kMaxSearchResults);
}

// ---- odd text and names from other copies ---------------------------------------

const std::string kBad = "\xEF\xBF\xBD";          // U+FFFD as shown
const std::string kSofaRaw = "\x83\x5C\x83\x74\x83\x40";  // "ソファ" as raw Shift-JIS bytes

class LibraryOddText : public ::testing::Test {
 public:  // the cases of the table read through the fixture
  void SetUp() override {
    global.SetInstallRecord(dir.Path(), "2026-12-01");
    if (!global.prefs) global.prefs = std::make_unique<page::AppPrefs>();
    data = global.GetDataFolder();
    context.dataFolder = data;
    user = dir.File("user");
    std::filesystem::create_directories(user);
    for (const char* name : {"雲.png", "星.png", "月.png"}) Put(data + "/Object/空/" + name, "png");
  }
  // Searches the library as the search page does: the titles it then lists.
  std::vector<std::string> Search(const std::string& words) {
    std::string date;
    const std::string list = RebuildDataFileList(data, user, "d1", date, true);
    const SearchOutcome outcome = RunLibrarySearch(list, data, user, words, false, {});
    EXPECT_EQ(outcome.status, SearchOutcome::kDone) << words;
    return Titles(ListFolderItems(context, global, user));
  }

  page::PnGlobal& global = page::PnGlobal::Get();
  testsupport::TempDir dir;
  std::string data, user;
  LibraryContext context;
};

TEST_F(LibraryOddText, OneOddByteCostsItsLineNeverTheFile) {
  const std::string sky = "Object\\" + Sjis("空") + "\\";
  const struct {
    const char* what;
    std::string file;  // relative to the data folder
    std::string bytes;
    std::function<std::vector<std::string>(LibraryOddText&)> read;
    std::vector<std::string> survives;
  } cases[] = {
      {"a bad byte in one title of an index", "Object/web/indexsozai.txt",
       Sjis("一\r\na.png\r\n") + "\x80" + Sjis("二\r\nb.png\r\n三\r\nc.png\r\n"),
       [](LibraryOddText& t) {
         std::vector<ListItem> items;
         EXPECT_EQ(ReadIndexFile(t.context, t.data + "/Object/web/", items), 0);
         return Titles(items);
       },
       {"一", kBad + "二", "三"}},
      {"an index cut inside its last character", "Object/web/indexsozai.txt",
       Sjis("一\r\na.png\r\n二\r\nb.png\r\n終").substr(0, 23),
       [](LibraryOddText& t) {
         std::vector<ListItem> items;
         EXPECT_EQ(ReadIndexFile(t.context, t.data + "/Object/web/", items), 0);
         return Titles(items);
       },
       {"一", "二"}},
      {"a short-cut file with a bad last line", "Object/近道/PennetShortCut.txt",
       sky + Sjis("雲.png\r\n") + sky + Sjis("星.png\r\n") + sky + "\x80\xFD.png",
       [](LibraryOddText& t) { return Titles(ListFolderItems(t.context, t.global, t.data + "/Object/近道")); },
       {"雲*", "星*"}},
      {"a bad byte in another keyword block", "KeyWords_00.txt",
       Sjis("*雲\r\nくも") + "\x80" + Sjis("\r\n\r\n*月\r\nよる\r\n\r\n"),
       [](LibraryOddText& t) { return t.Search("よる"); },
       {"月*"}},
      {"a keyword block whose own keyword line is damaged", "KeyWords_00.txt",
       Sjis("*雲\r\nくも\r\n") + "\xFD" + Sjis("そら\r\n\r\n"),
       [](LibraryOddText& t) { return t.Search("くも"); },
       {"雲*"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = data + "/" + c.file;
    Put(path, c.bytes);
    EXPECT_EQ(c.read(*this), c.survives);
    std::filesystem::remove(path);
  }
}

TEST_F(LibraryOddText, NamesShiftJisCannotHoldAreListedAndFound) {
  Put(data + "/Object/外国/café.Z4T", "scene");
  Put(data + "/Object/外国/a€.png", "png");
  Put(data + "/Object/外国/" + kSofaRaw + ".z4t", "scene");  // copied from elsewhere, name not UTF-8
  Put(data + "/Object/" + kSofaRaw + "/x.png", "png");
  const std::vector<ListItem> own = ListFolderItems(context, global, data + "/Object/外国");
  EXPECT_EQ(Titles(own), (std::vector<std::string>{"café", "ソファ", "a€"}));
  std::vector<TreeEntry> folders;
  int rc = 0;
  ASSERT_TRUE(ListTreeChildren(context, data + "/Object", folders, rc));
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0].title, "ソファ");  // listed by its bytes: 0x83 first
  EXPECT_TRUE(platform::IsDirectory(folders[0].path));

  const struct {
    const char* words;
    std::vector<std::string> listed;
  } searches[] = {{"café", {"café*"}}, {"ソファ", {"ソファ*", "ソファ*"}}, {"€", {"a€*"}}, {"雲", {"雲*"}}};
  for (const auto& s : searches) {
    SCOPED_TRACE(s.words);
    EXPECT_EQ(Search(s.words), s.listed);
    for (const ListItem& item : ListFolderItems(context, global, user)) EXPECT_TRUE(platform::FileExists(item.path));
  }
  // Other copies read the list line by line as Shift-JIS: every name it can
  // hold is there as Shift-JIS, and each name it cannot hold is one line of
  // its own bytes.
  std::vector<platform::StoredText> lines;
  ASSERT_TRUE(ReadStoredLines(platform::JoinPath(user, kDataFileListName), lines));
  std::vector<std::string> bytes;
  for (const platform::StoredText& line : lines) bytes.push_back(line.bytes);
  const std::string abroad = "Object\\" + Sjis("外国") + "\\";
  EXPECT_EQ(bytes, (std::vector<std::string>{"Object\\" + kSofaRaw, "Object\\" + Sjis("外国"),
                                             "Object\\" + Sjis("空"), abroad + "café.Z4T", abroad + kSofaRaw + ".z4t",
                                             "Object\\" + kSofaRaw + "\\x.png", abroad + "a€.png",
                                             "Object\\" + Sjis("空") + "\\" + Sjis("星.png"),
                                             "Object\\" + Sjis("空") + "\\" + Sjis("月.png"),
                                             "Object\\" + Sjis("空") + "\\" + Sjis("雲.png")}));
}

}  // namespace
