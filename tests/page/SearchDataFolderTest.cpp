// Where the library search keeps its lists (the data-file list and the
// last result): the data home's folder when it is a folder of the user's
// own that the user may write, otherwise a folder in the program's own
// folder for the run. Never a folder at a fixed name in a folder others
// share: another user who made that folder first would receive the lists
// and plant the list the search reads back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "page/library/LibrarySearch.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/text/Cp932.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace {

using page::PnGlobal;
using platform::FolderDoubt;

constexpr const char* kFolderName = "Tamarik/PennetFindFolder020";

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

bool LiesInOwnFolder(const std::string& path) {
  const std::string own = platform::OwnTempFolder();
  return !own.empty() && path.starts_with(own + "/");
}

// The environment's say over the data home, with HOME and XDG_DATA_HOME
// cleared unless a case sets them.
class DataHomeEnvironment {
 public:
  DataHomeEnvironment(const std::string& xdg, const std::string& home) {
    Set(xdg_, "XDG_DATA_HOME", xdg);
    Set(home_, "HOME", home);
  }

 private:
  static void Set(std::optional<testsupport::ScopedEnv>& slot, const char* name, const std::string& value) {
    if (value.empty())
      slot.emplace(name);
    else
      slot.emplace(name, value);
  }
  std::optional<testsupport::ScopedEnv> xdg_, home_;
};

// Each environment and each state of the folder: kept only in a folder of
// the user's own that no one else may write or move away; otherwise the
// run's own folder, and the data home's folder left as it was.
TEST(SearchDataFolder, TheListsAreKeptOnlyInAFolderOfTheUsersOwn) {
  testsupport::TempDir tmp;
  const testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  struct Case {
    const char* name;
    std::string xdg, home;  // "" clears it
    std::function<void(const std::string& root)> prepare;
    std::string expectedHome;  // the data home's folder, relative to the case's root ("" for none)
    FolderDoubt doubt;
  };
  const auto chmodTo = [](const std::string& relative, mode_t mode, gid_t group = 0) {
    return [relative, mode, group](const std::string& root) {
      std::filesystem::create_directories(root + "/" + relative);
      ASSERT_EQ(::chown((root + "/" + relative).c_str(), ::geteuid(), group), 0);
      ASSERT_EQ(::chmod((root + "/" + relative).c_str(), mode), 0);
    };
  };
  const std::string data = "data/" + std::string(kFolderName);
  const auto nothing = [](const std::string&) {};
  const auto homeMade = chmodTo("home", 0700);
  const std::vector<Case> cases = {
      {"XDG_DATA_HOME", "@/data", "", nothing, "data/" + std::string(kFolderName), FolderDoubt::kNone},
      {"HOME", "", "@/home", homeMade, "home/.local/share/" + std::string(kFolderName), FolderDoubt::kNone},
      {"XDG_DATA_HOME before HOME", "@/data", "@/home", homeMade, "data/" + std::string(kFolderName),
       FolderDoubt::kNone},
      {"a relative XDG_DATA_HOME is none", "data", "@/home", homeMade, "home/.local/share/" + std::string(kFolderName),
       FolderDoubt::kNone},
      // The home folder is the system's to make: nothing is made in one
      // that is missing, nor the home folder itself.
      {"a HOME that does not exist", "", "@/nohome", nothing, "nohome/.local/share/" + std::string(kFolderName),
       FolderDoubt::kMissing},
      {"neither", "", "", nothing, "", FolderDoubt::kMissing},
      {"a relative HOME is none", "", "home", nothing, "", FolderDoubt::kMissing},
      {"the data home in a sticky shared folder", "@/shared/data", "", chmodTo("shared", 01777),
       "shared/data/" + std::string(kFolderName), FolderDoubt::kNone},
      {"the folder open to everyone", "@/data", "", chmodTo(data, 0777), data, FolderDoubt::kOthersMayWrite},
      {"the folder open to a shared group", "@/data", "", chmodTo(data, 0770, testsupport::kSharedGroup), data,
       FolderDoubt::kOthersMayWrite},
      {"the folder open to the user's private group", "@/data", "", chmodTo(data, 0770, ::getegid()), data,
       FolderDoubt::kNone},
      {"the folder readable by others", "@/data", "", chmodTo(data, 0755), data, FolderDoubt::kNone},
      {"the data home in a folder everyone writes", "@/shared/data", "", chmodTo("shared", 0777),
       "shared/data/" + std::string(kFolderName), FolderDoubt::kOthersMayMoveIt},
      {"a file where the data home should be", "@/file", "",
       [](const std::string& root) { testsupport::WriteText(root + "/file", "x"); }, "file/" + std::string(kFolderName),
       FolderDoubt::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir root;
    const auto at = [&](const std::string& value) {
      return value.starts_with("@") ? root.Path() + value.substr(1) : value;
    };
    c.prepare(root.Path());
    const DataHomeEnvironment environment(at(c.xdg), at(c.home));
    const std::string home = c.expectedHome.empty() ? "" : root / c.expectedHome;
    const bool madeHere = !home.empty() && !platform::FileExists(home);
    const PnGlobal::SearchDataFolder folder = PnGlobal::GetUserDataFolder();
    EXPECT_EQ(folder.homeFolder, home);
    EXPECT_EQ(folder.kept, c.doubt == FolderDoubt::kNone);
    if (!home.empty()) {
      EXPECT_EQ(folder.doubt, c.doubt);
    }
    if (folder.kept) {
      EXPECT_EQ(folder.path, home);
      if (madeHere) {
        EXPECT_EQ(ModeOf(home), S_IFDIR | 0700) << "made for the user alone";
        EXPECT_EQ(ModeOf(platform::FolderOf(home)), S_IFDIR | 0700);
      }
      continue;
    }
    EXPECT_TRUE(LiesInOwnFolder(folder.path)) << folder.path;
    EXPECT_TRUE(platform::IsDirectory(folder.path));
    EXPECT_EQ(PnGlobal::GetUserDataFolder().path, folder.path) << "one folder for the run";
    if (!home.empty() && platform::IsDirectory(home)) {
      EXPECT_TRUE(std::filesystem::is_empty(home)) << "nothing written into the doubtful folder";
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "Tamarik")) << "no fixed name in the temporary folder";
    EXPECT_FALSE(std::filesystem::exists(root / "nohome")) << "a missing home is never made";
  }
}

// A data home in a folder of another user's, or a folder at the data
// home's name another user made first: never used, nothing written there.
TEST(SearchDataFolder, AnotherUsersFolderOnTheWayIsNeverUsed) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  testsupport::TempDir root, tmp;
  ::chmod(root.Path().c_str(), 01777);
  const testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  struct Case {
    const char* name;
    std::string made;  // what the other user makes, relative to the root, open to everyone
    std::string dataHome;
  };
  const Case cases[] = {
      {"the folder made first", "shared/" + std::string(kFolderName), "shared"},
      {"the data home inside their folder", "theirs", "theirs/data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string made = root / c.made;
    ASSERT_TRUE(testsupport::RunAsAnotherUser([&] {
      std::error_code error;
      std::filesystem::create_directories(made, error);
      return !error && ::chmod(made.c_str(), 0777) == 0;
    }));
    const DataHomeEnvironment environment(root / c.dataHome, "");
    const PnGlobal::SearchDataFolder folder = PnGlobal::GetUserDataFolder();
    EXPECT_FALSE(folder.kept);
    EXPECT_EQ(folder.doubt, FolderDoubt::kAnotherUsers);
    EXPECT_TRUE(LiesInOwnFolder(folder.path)) << folder.path;
    std::error_code ignored;
    std::filesystem::remove_all(root / c.dataHome, ignored);
  }
}

// Without HOME or XDG_DATA_HOME, another user who made the folder the
// program used to take in the shared temporary folder, with a list of
// their own in it, receives nothing and is never read: the search finds
// what the library holds.
TEST(SearchDataFolder, AFolderAnotherUserMadeAtTheOldFixedNameReceivesNothing) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  testsupport::TempDir tmp;
  ::chmod(tmp.Path().c_str(), 01777);  // a shared temporary folder, as /tmp is
  const testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  const DataHomeEnvironment environment("", "");
  const std::string planted = tmp / kFolderName;
  const std::string plantedList = planted + "/" + std::string(page::library::kDataFileListName);
  const std::string plantedResult = planted + "/PennetShortCut.txt";
  ASSERT_TRUE(testsupport::RunAsAnotherUser([&] {
    std::error_code error;
    std::filesystem::create_directories(planted, error);
    if (error || ::chmod(planted.c_str(), 0777) != 0) return false;
    testsupport::WriteText(plantedList, "Object\\planted\\椅子の罠.z4t\r\n");
    testsupport::WriteText(plantedResult, "planted\r\n");
    return ::chmod(plantedList.c_str(), 0666) == 0 && ::chmod(plantedResult.c_str(), 0666) == 0;
  }));

  testsupport::TempDir data;
  const std::string furniture = data / "Object/家具";
  std::filesystem::create_directories(furniture);
  testsupport::WriteText(furniture + "/椅子.z4t", "x");
  const PnGlobal::SearchDataFolder folder = PnGlobal::GetUserDataFolder();
  ASSERT_FALSE(folder.path.empty());
  EXPECT_TRUE(LiesInOwnFolder(folder.path)) << folder.path;
  // The list was built for this installation already (the preferences say
  // so): a list found at the folder would be read as it stands.
  std::string builtFor = "d1";
  const std::string list = page::library::RebuildDataFileList(data.Path(), folder.path, "d1", builtFor, false);
  const page::library::SearchOutcome outcome =
      page::library::RunLibrarySearch(list, data.Path(), folder.path, "椅子", false, {});
  ASSERT_EQ(outcome.status, page::library::SearchOutcome::kDone);
  EXPECT_EQ(testsupport::ReadText(outcome.resultFile), *platform::Utf8ToCp932("Object\\家具\\椅子.z4t") + "\r\n");
  EXPECT_EQ(testsupport::ReadText(plantedList), "Object\\planted\\椅子の罠.z4t\r\n");
  EXPECT_EQ(testsupport::ReadText(plantedResult), "planted\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(planted)) names.push_back(entry.path().filename());
  EXPECT_EQ(names.size(), 2u) << "nothing else written into their folder";
}

// A data home the user may not write (read-only, or not theirs to write):
// the search still has a folder, for the run, and says why it is not kept.
TEST(SearchDataFolder, AFolderTheUserMayNotWriteIsNotKept) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  testsupport::TempDir root, tmp;
  ::chmod(root.Path().c_str(), 01777);
  ::chmod(tmp.Path().c_str(), 01777);
  const testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  // Played by the other user, whose data home these are: one holding the
  // folder, read-only, one where it cannot be made.
  const std::string readOnly = root / "readonly", unmakeable = root / "unmakeable";
  ASSERT_TRUE(testsupport::RunAsAnotherUser([&] {
    std::error_code error;
    std::filesystem::create_directories(readOnly + "/" + kFolderName, error);
    std::filesystem::create_directories(unmakeable, error);
    return !error && ::chmod((readOnly + "/" + kFolderName).c_str(), 0500) == 0 &&
           ::chmod((readOnly + "/Tamarik").c_str(), 0500) == 0 && ::chmod(unmakeable.c_str(), 0500) == 0;
  }));
  struct Case {
    const char* name;
    std::string dataHome;
    FolderDoubt doubt;
  };
  const Case cases[] = {
      {"read-only", readOnly, FolderDoubt::kReadOnly},
      {"cannot be made", unmakeable, FolderDoubt::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataHomeEnvironment environment(c.dataHome, "");
    EXPECT_TRUE(testsupport::RunAsAnotherUser([&] {
      const PnGlobal::SearchDataFolder folder = PnGlobal::GetUserDataFolder();
      return !folder.kept && folder.doubt == c.doubt && folder.homeFolder == c.dataHome + "/" + kFolderName &&
             LiesInOwnFolder(folder.path) && platform::WriteFileSafely(folder.path + "/list", "x");
    }));
  }
}

}  // namespace
