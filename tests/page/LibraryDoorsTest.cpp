// What a library folder made by someone else may hold besides materials:
// FIFOs, sockets and devices under the names of link, short-cut and
// material files (listed nowhere, never waited on), and links, short-cuts
// and web index entries that lead out of the library (left out).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "page/base/AppPrefs.h"
#include "page/library/LibraryFiles.h"
#include "page/library/LibraryItemModel.h"
#include "page/library/LibrarySearch.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"
#include "platform/text/Cp932.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace {

using namespace page::library;
using testsupport::SpecialKind;

using librarytest::Put;
using librarytest::Sjis;

std::vector<std::string> Paths(const std::vector<ListItem>& items) {
  std::vector<std::string> paths;
  for (const ListItem& item : items) paths.push_back(item.path);
  return paths;
}

std::vector<std::string> Paths(const std::vector<TreeEntry>& entries) {
  std::vector<std::string> paths;
  for (const TreeEntry& entry : entries) paths.push_back(entry.path);
  return paths;
}

class LibraryDoors : public ::testing::Test {
 protected:
  void SetUp() override {
    global.SetInstallRecord(dir.Path(), "2026-12-01");
    if (!global.prefs) global.prefs = std::make_unique<page::AppPrefs>();
    data = global.GetDataFolder();
    user = dir / "user";
    std::filesystem::create_directories(user);
    context.dataFolder = data;
    balloons = data + "/Object/吹き出し";
    Put(balloons + "/丸.z4g", "page");
    Put(balloons + "/雲.png", "png");
    Put(data + "/Human/基本人物/男性s.z4h", "figure");
    Put(data + "/Object/人物へ.z4j", Sjis("Human\\基本人物"));
    Put(balloons + "/PennetShortCut.txt", Sjis("Human\\基本人物\\男性s.z4h\r\n"));
  }

  // Web addresses answer with the files served here (the bytes given),
  // others with a failed download.
  void ServeWeb() {
    context.makeLocal = [this](std::string& path, bool) {
      const auto found = served.find(path);
      if (found == served.end()) return -39;
      path = found->second;
      return 0;
    };
  }
  void Serve(const std::string& url, const std::string& bytes) {
    const std::string local = dir / ("server/" + std::to_string(served.size()) + ".txt");
    Put(local, bytes);
    served[url] = local;
  }

  page::PnGlobal& global = page::PnGlobal::Get();
  testsupport::TempDir dir;
  std::string data, user, balloons;
  LibraryContext context;
  std::map<std::string, std::string> served;  // URL -> local file
};

// A FIFO, a socket or a device under the name of a link file, of the
// short-cut file or of a material is listed nowhere (tree, list, search
// index), and no listing waits on it: a FIFO link file once held the
// window from ever showing.
TEST_F(LibraryDoors, SpecialFilesAreListedNowhereAndNeverWaitedOn) {
  const std::vector<std::string> tree = {data + "/Object/吹き出し", data + "/Human/基本人物"};
  const std::vector<std::string> items = {balloons + "/丸.z4g", balloons + "/雲.png",
                                          data + "/Human/基本人物/男性s.z4h"};
  for (const SpecialKind kind : {SpecialKind::kFifo, SpecialKind::kSocket, SpecialKind::kDevice}) {
    SCOPED_TRACE(testsupport::SpecialKindName(kind));
    const std::vector<std::string> specials = {data + "/Object/罠.Z4J", balloons + "/罠.Z4T", balloons + "/罠.png",
                                               data + "/Object/罠フォルダ"};
    for (const std::string& path : specials) testsupport::MakeSpecial(path, kind);
    const std::string shortCut = balloons + "/PennetShortCut.txt";
    std::filesystem::rename(shortCut, shortCut + ".kept");
    testsupport::MakeSpecial(shortCut, kind);
    std::vector<std::string> fifos = specials;
    fifos.push_back(shortCut);

    std::vector<TreeEntry> entries;
    std::vector<ListItem> listed;
    std::string list;
    int rc = 1;
    const bool inTime = testsupport::FinishesWithin(
        [&] {
          EXPECT_TRUE(ListTreeChildren(context, data + "/Object", entries, rc));
          listed = ListFolderItems(context, global, balloons);
          std::string date;
          list = RebuildDataFileList(data, user, "d", date, true);
        },
        fifos);
    EXPECT_TRUE(inTime) << "a listing waited on " << testsupport::SpecialKindName(kind);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Paths(entries), tree);
    EXPECT_EQ(Paths(listed), (std::vector<std::string>{items[0], items[1]})) << "no short-cut entries either";
    const std::string index = testsupport::ReadText(list);
    EXPECT_EQ(index.find(Sjis("罠")), std::string::npos) << index;
    EXPECT_NE(index.find(Sjis("雲")), std::string::npos) << index;

    for (const std::string& path : fifos) std::filesystem::remove(path);
    std::filesystem::rename(shortCut + ".kept", shortCut);
  }
  EXPECT_EQ(Paths(ListFolderItems(context, global, balloons)), items);
}

// Link files and short-cut lines are paths inside the data folder: one
// that leads out of it, by ".." or by a symbolic link inside the library,
// is left out, however real what it names.
TEST_F(LibraryDoors, LinksAndShortCutsLeadingOutOfTheLibraryAreLeftOut) {
  const std::string outside = dir / "outside";
  Put(outside + "/secret.png", "png");
  Put(outside + "/Object/x.png", "png");
  std::filesystem::create_directory_symlink(outside, data + "/Object/抜け道");
  const std::string up = "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..";
  const struct {
    const char* what;
    std::string target;  // as stored, relative to the data folder
  } outward[] = {
      {"up to the system's folders", up + "\\etc"},
      {"up to the folder beside the library", "..\\outside"},
      {"up and back into a folder of the same name", "..\\outside\\Object"},
      {"through a symbolic link inside the library", "Object\\" + Sjis("抜け道")},
      {"a root path", "\\..\\outside"},
  };
  int n = 0;
  std::string shortCuts;
  for (const auto& c : outward) {
    Put(data + "/Object/外" + std::to_string(n++) + ".z4j", c.target);
    shortCuts += c.target + "\\secret.png\r\n";
  }
  shortCuts += up + "\\etc\\passwd\r\n" + Sjis("Human\\基本人物\\男性s.z4h") + "\r\n";
  Put(balloons + "/PennetShortCut.txt", shortCuts);

  std::vector<TreeEntry> entries;
  int rc = 1;
  ASSERT_TRUE(ListTreeChildren(context, data + "/Object", entries, rc));
  // The folder link itself is a folder of the library's tree (its own
  // listing is the user's to open); no link file's target is outside.
  EXPECT_EQ(Paths(entries), (std::vector<std::string>{data + "/Object/吹き出し", data + "/Object/抜け道",
                                                      data + "/Human/基本人物"}));
  EXPECT_EQ(Paths(ListFolderItems(context, global, balloons)),
            (std::vector<std::string>{balloons + "/丸.z4g", balloons + "/雲.png", data + "/Human/基本人物/男性s.z4h"}));
}

// A web folder's index names what lies inside that web folder only: its
// subfolders and items by plain relative names, its links by addresses
// under it, and items of the library by paths inside the data folder. A
// link text that names a local folder, and entries naming local folders,
// files or the way up, are left out; a web keyword list cannot name a
// local file either.
TEST_F(LibraryDoors, WebIndexEntriesStayInsideTheirWebFolder) {
  const std::string web = "http://lib.example/web/";
  ServeWeb();
  Put(dir / "outside/secret.png", "png");
  Put(dir / "home/indexsozai.txt", Sjis("秘密\r\nsecret.png\r\n"));
  Serve(web + "indexsozai.txt",
        Sjis("下\r\nsub.DIR\r\n上\r\n../up.DIR\r\n上2\r\n%2e%2E/up.DIR\r\n窓\r\nsub\\..\\..\\x.DIR\r\n"
             "根\r\n/etc.Z4J\r\n家\r\n" + dir / "home" + ".Z4J\r\n"
             "中\r\n" + web + "sub/list.txt.Z4J\r\n外\r\nhttp://other.example/list.txt.Z4J\r\n"
             "外2\r\n" + web + "../list.txt.Z4J\r\n"
             "絵\r\na.png\r\n逃\r\n../b.png\r\n逃2\r\nsub/../../c.png\r\n"
             "内\r\nObject\\吹き出し\\雲.png\r\n出\r\n..\\outside\\secret.png\r\n"));
  std::vector<TreeEntry> entries;
  int rc = 1;
  ASSERT_TRUE(ListTreeChildren(context, web, entries, rc));
  EXPECT_EQ(Paths(entries), (std::vector<std::string>{web + "sub/", web + "sub/list.txt"}));
  std::vector<ListItem> items;
  ASSERT_EQ(ReadIndexFile(context, web, items), 0);
  EXPECT_EQ(Paths(items), (std::vector<std::string>{web + "a.png", balloons + "/雲.png"}));

  // A link text naming a folder: a web folder is followed, a local one not.
  Serve("http://lib.example/good.txt", web + "\r\n");
  Serve("http://lib.example/local.txt", dir / "home/" + "\r\n");
  entries.clear();
  EXPECT_TRUE(ListTreeChildren(context, "http://lib.example/good.txt", entries, rc));
  EXPECT_EQ(entries.size(), 2u);
  const std::string local = "http://lib.example/local.txt";
  entries.clear();
  items.clear();
  EXPECT_FALSE(ListTreeChildren(context, local, entries, rc));
  EXPECT_EQ(rc, -9);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(ReadIndexFile(context, local, items), -9);
  EXPECT_TRUE(items.empty());
}


// A web index's names are decoded whole, once, before they are looked at:
// an escaped separator or dot segment, in either case, leads out of the web
// folder on a server that decodes it (as common servers do), a name escaped
// twice does on a server that decodes twice, and "?" or "#" end the path
// before the name, and bytes that are no UTF-8 (an overlong "/" or ".", a
// surrogate) are what a lenient server reads as a separator or nothing
// sound. None of them is listed, as an item, as a folder or as a
// short-cut to the web; plain names, escaped or not, are.
TEST_F(LibraryDoors, EscapedWaysOutOfAWebFolderAreNeverListed) {
  struct Case {
    std::string name;  // as the index gives it, an item of 3D data
    bool plain;
  } const cases[] = {
      {"box.Z4T", true},
      {"sub/box.Z4T", true},
      {"箱.Z4T", true},
      {"%E7%AE%B1.Z4T", true},  // the same name escaped
      {"a%20b.Z4T", true},
      {"a b.Z4T", true},
      {"..box.Z4T", true},
      {"a%2f..%2f..%2fsecret.Z4T", false},
      {"a%2F..%2F..%2Fsecret.Z4T", false},
      {"a%2fsecret.Z4T", false},
      {"a%5c..%5c..%5csecret.Z4T", false},
      {"a%5C..%5Csecret.Z4T", false},
      {"a\\..\\secret.Z4T", false},
      {"../secret.Z4T", false},
      {"%2e%2e/secret.Z4T", false},
      {"%2E%2e/secret.Z4T", false},
      {".%2e/secret.Z4T", false},
      {"sub/%2e%2e/%2e%2e/secret.Z4T", false},
      {"./box.Z4T", false},
      {"%2e/box.Z4T", false},
      {".. /secret.Z4T", false},
      {"a%252f..%252f..%252fsecret.Z4T", false},
      {"%252e%252e/secret.Z4T", false},
      {"/etc/secret.Z4T", false},
      {"%2fetc%2fsecret.Z4T", false},
      {"sub//box.Z4T", false},
      {"box%00.Z4T", false},
      {"box%0a.Z4T", false},
      {"box\tx.Z4T", false},
      {"box%7f.Z4T", false},
      {"box%zz.Z4T", false},
      {"box%2.Z4T", false},
      {"..?.Z4T", false},
      {"..#.Z4T", false},
      // What decodes to no UTF-8: a lenient server reads an overlong form
      // as the character it spells ("/", "."), others refuse or mangle it.
      {"%c3%a9t%c3%a9.Z4T", true},
      {"%F0%9F%93%A6.Z4T", true},
      {"a%c0%af..%c0%af..%c0%afsecret.Z4T", false},
      {"a%C0%AFsecret.Z4T", false},
      {"a%e0%80%afsecret.Z4T", false},
      {"%c0%ae%c0%ae/secret.Z4T", false},
      {"box%ed%a0%80.Z4T", false},
      {"box%f4%90%80%80.Z4T", false},
      {"box%e9.Z4T", false},
  };
  ServeWeb();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPlainWebName(c.name), c.plain);
    // A web folder whose index names the item, and a folder of that name.
    const std::string web = "http://lib.example/w" + std::to_string(++n) + "/";
    const std::string stem = c.name.substr(0, c.name.size() - 4);
    Serve(web + std::string(kIndexFileName), Sjis("物\r\n" + c.name + "\r\n棚\r\n" + stem + ".DIR\r\n"));
    std::vector<ListItem> items;
    ASSERT_EQ(ReadIndexFile(context, web, items), 0);
    EXPECT_EQ(Paths(items), c.plain ? std::vector<std::string>{web + c.name} : std::vector<std::string>{});
    std::vector<TreeEntry> entries;
    int rc = 1;
    ASSERT_TRUE(ListTreeChildren(context, web, entries, rc));
    EXPECT_EQ(Paths(entries), c.plain ? std::vector<std::string>{web + stem + "/"} : std::vector<std::string>{});
    // A short-cut to it (as a search of web keyword lists writes one) is
    // listed, with its title from the index, only when plain; the index
    // looked in is that of the folder the address ends in, this one for a
    // single name.
    if (c.name.find('/') == std::string::npos) {
      const std::string shortCuts = dir / ("found" + std::to_string(n));
      Put(shortCuts + "/" + std::string(kShortCutFileName), Sjis(web + c.name + "\r\n"));
      EXPECT_EQ(Paths(ListFolderItems(context, global, shortCuts)),
                c.plain ? std::vector<std::string>{web + c.name} : std::vector<std::string>{});
    }
  }
}

// A link text may name its web folder without the final "/": a link of its
// index to a sibling whose name begins with the folder's ("web-private"
// beside "web") is not inside it.
TEST_F(LibraryDoors, AWebFolderNamedWithoutItsSlashTakesInNoSibling) {
  const std::string folder = "http://lib.example/web";
  ServeWeb();
  Serve("http://lib.example/link.txt", folder + "\r\n");
  Serve(folder + std::string(kIndexFileName), Sjis("隣\r\n" + folder + "-private/list.txt.Z4J\r\n"));
  std::vector<TreeEntry> entries;
  int rc = 1;
  ASSERT_TRUE(ListTreeChildren(context, "http://lib.example/link.txt", entries, rc));
  EXPECT_TRUE(entries.empty()) << entries.front().path;
}

// Folder links that lead back up, several to a level, would have the search
// index's walk go round and round (or twice per level, doubling each time):
// each folder is walked once. The walk runs in a child process that is
// ended when it does not finish in time, so the test fails rather than
// hangs.
TEST_F(LibraryDoors, TheSearchIndexWalksEachFolderOnce) {
  const std::string deep = data + "/Object/a/b/c";
  Put(deep + "/星.png", "png");
  for (const char* name : {"上1", "上2", "上3"}) std::filesystem::create_directory_symlink(data + "/Object", deep + "/" + name);
  const std::string listPath = platform::JoinPath(user, kDataFileListName);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string date;
    ::_exit(RebuildDataFileList(data, user, "d", date, true).empty() ? 1 : 0);
  }
  int status = 0;
  for (int waited = 0; waited < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++waited) ::usleep(10000);
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the walk did not end within 10 s";
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<platform::StoredText> lines;
  ASSERT_TRUE(ReadStoredLines(listPath, lines));
  std::vector<std::string> texts;
  for (const platform::StoredText& line : lines) texts.push_back(line.text);
  // Category by category, folders first, then each kind; the links back up
  // are not walked again.
  EXPECT_EQ(texts, (std::vector<std::string>{"Object\\a", "Object\\a\\b", "Object\\a\\b\\c", "Object\\吹き出し",
                                             "Object\\吹き出し\\丸.z4g", "Object\\a\\b\\c\\星.png",
                                             "Object\\吹き出し\\雲.png", "Human\\基本人物",
                                             "Human\\基本人物\\男性s.z4h"}));
}


// A folder of many materials is listed by its names (each one's kind from
// the folder itself, no file opened); its model makes a thumbnail only for
// a row asked for, once while kept, and keeps no more than its bound, the
// least recently asked going first.
TEST_F(LibraryDoors, ABigFolderIsListedByNameAndItsThumbnailsAreMadeOnlyWhenAsked) {
  constexpr int kFiles = 20000;
  const std::string big = data + "/Object/大量";
  Put(big + "/00000.png", "png");
  for (int i = 1; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "/%05d.png", i);
    std::filesystem::create_hard_link(big + "/00000.png", big + name);
  }
  std::vector<ListItem> items = ListFolderItems(context, global, big);
  ASSERT_EQ(items.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(items.back().title, "19999");

  std::vector<std::string> made;
  LibraryItemModel model([&](const ListItem& item) {
    made.push_back(item.title);
    ItemThumbnail thumbnail;
    thumbnail.text = item.title;
    return thumbnail;
  });
  model.Reset(std::move(items));
  for (std::size_t row = 100; row < 130; ++row) EXPECT_EQ(model.Thumbnail(row).text, model.Item(row).title);
  for (std::size_t row = 100; row < 130; ++row) model.Thumbnail(row);
  EXPECT_EQ(made.size(), 30u) << "made once while kept";
  EXPECT_EQ(made.front(), "00100");
  EXPECT_EQ(model.Kept(5), nullptr) << "asking whether kept makes nothing";
  for (std::size_t row = 0; row < model.Count(); ++row) model.Thumbnail(row);
  EXPECT_EQ(model.MadeCount(), 30u + kFiles - 30u);
  EXPECT_EQ(model.KeptCount(), LibraryItemModel::kKeptThumbnails);
  EXPECT_FALSE(model.IsKept(0));
  EXPECT_TRUE(model.IsKept(kFiles - 1));
  model.Reset({});
  EXPECT_EQ(model.KeptCount(), 0u);
  EXPECT_EQ(model.MadeCount(), 0u);
}

}  // namespace
