// Whether a folder is one of the user's own is asked of the folder a save
// would reach, walked to as a save walks: the folders a link leads through
// count, and so does the folder the link lies in. And the folders the
// program makes for the user's data are never the home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserFolders.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace own_folder_test {

using platform::FolderDoubt;
using testsupport::TempDir;

void MakeFolder(const std::string& path, mode_t mode, gid_t group = static_cast<gid_t>(-1)) {
  ASSERT_TRUE(std::filesystem::create_directories(path));
  ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Each way to the folder: the doubt, and the folder it names. A link's
// folder is passed on the way, so whoever may rename names there could
// put another link in its place; another user's link is not followed.
TEST(OwnFolder, TheFolderIsAskedAlongTheWayASaveWalks) {
  struct Case {
    const char* name;
    std::function<void(const std::string& root)> make;  // makes root/way, which leads to the folder asked
    FolderDoubt doubt;
    const char* concerns;  // relative to the root; "" for none
    bool needsRoot;
  };
  const std::vector<Case> cases = {
      {"the user's folder in their own folder",
       [](const std::string& root) { MakeFolder(root + "/way", 0700); }, FolderDoubt::kNone, "", false},
      {"through the user's link in their own folder",
       [](const std::string& root) {
         MakeFolder(root + "/data", 0700);
         ASSERT_EQ(::symlink((root + "/data").c_str(), (root + "/way").c_str()), 0);
       },
       FolderDoubt::kNone, "", false},
      {"below a folder everyone may write",
       [](const std::string& root) {
         MakeFolder(root + "/shared", 0777);
         MakeFolder(root + "/shared/data", 0700);
         ASSERT_EQ(::symlink("shared/data", (root + "/way").c_str()), 0);
       },
       FolderDoubt::kOthersMayMoveIt, "shared", false},
      {"through the user's link lying in a folder everyone may write",
       [](const std::string& root) {
         MakeFolder(root + "/data", 0700);
         MakeFolder(root + "/shared", 0777);
         ASSERT_EQ(::symlink((root + "/data").c_str(), (root + "/shared/link").c_str()), 0);
         ASSERT_EQ(::symlink("shared/link", (root + "/way").c_str()), 0);
       },
       FolderDoubt::kOthersMayMoveIt, "shared", false},
      {"through another user's link in a folder a group shares",
       [](const std::string& root) {
         MakeFolder(root + "/data", 0700);
         MakeFolder(root + "/team", 0775, testsupport::kSharedGroup);
         ASSERT_TRUE(testsupport::RunAsAnotherUser(
             [&] { return ::symlink((root + "/data").c_str(), (root + "/team/link").c_str()) == 0; }));
         ASSERT_EQ(::symlink("team/link", (root + "/way").c_str()), 0);
       },
       FolderDoubt::kAnotherUsers, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !testsupport::CanPlayAnotherUser()) continue;
    TempDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0711), 0);  // another user may pass through
    c.make(root.Path());
    std::string concerns = "unset";
    EXPECT_EQ(platform::DoubtAboutOwnFolder(root / "way", &concerns), c.doubt);
    if (c.doubt == FolderDoubt::kNone) {
      EXPECT_EQ(concerns, "");
    } else if (*c.concerns != '\0') {
      EXPECT_EQ(concerns, root / c.concerns);
    }
  }
}

// The folders made for the user's data: missing ones made 0700, but never
// the home folder, nor anything inside one that does not exist.
TEST(OwnFolder, AMissingHomeIsNeverMade) {
  TempDir dir;
  const testsupport::ScopedEnv home("HOME", dir / "nonexistent");
  EXPECT_EQ(platform::MakeOwnPlace({dir / "nonexistent/.local/share/Tamarik", dir / "nonexistent"}),
            FolderDoubt::kMissing);
  EXPECT_EQ(platform::MakeOwnPlace({dir / "nonexistent", dir.Path()}), FolderDoubt::kMissing);
  EXPECT_FALSE(std::filesystem::exists(dir / "nonexistent"));
  // Outside the home folder, the missing folders are made for the user alone.
  EXPECT_EQ(platform::MakeOwnPlace({dir / "data/Tamarik", dir.Path()}), FolderDoubt::kNone);
  struct stat status {};
  ASSERT_EQ(::stat((dir / "data").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  // Inside an existing home, too; never above the anchor.
  ASSERT_TRUE(std::filesystem::create_directory(dir / "home"));
  const testsupport::ScopedEnv existing("HOME", dir / "home");
  EXPECT_EQ(platform::MakeOwnPlace(platform::UserPlace(platform::BaseFolder::kConfig, "Tamarik")), FolderDoubt::kNone);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "home/.config/Tamarik"));
  const testsupport::ScopedEnv named("XDG_CONFIG_HOME", dir / "above/config");
  EXPECT_EQ(platform::MakeOwnPlace(platform::UserPlace(platform::BaseFolder::kConfig, "Tamarik")),
            FolderDoubt::kMissing);
  EXPECT_FALSE(std::filesystem::exists(dir / "above")) << "a folder above a named base folder";
}

// Everything under `folder`, names and kinds, for a look before and after.
std::vector<std::string> Contents(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    found.push_back(it->path().string() + (it->is_directory() ? "/" : ""));
  std::sort(found.begin(), found.end());
  return found;
}

// Every own place (the cache place and the own folder in it, the settings'
// folder, the data home's) whose way leads into a folder of another user's
// is refused before anything is made: nothing of the user's appears in
// his folder, whether it is open to all, sticky, or reached through the
// user's own link. The same places in her own folder are made.
TEST(OwnFolder, NoFolderIsMadeInsideAnotherUsersFolder) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  struct Way {
    const char* name;
    mode_t hisMode;  // 0: the way stays in the user's own folder
    bool throughHerLink;
  };
  const std::vector<Way> ways = {
      {"her folder", 0, false},
      {"his folder, open to all", 0777, false},
      {"his sticky folder", 01777, false},
      {"her link to his folder, open to all", 0777, true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir root;
    ASSERT_EQ(::chmod(root.Path().c_str(), 0711), 0);
    const std::string home = root / "home", his = root / "his";
    MakeFolder(home, 0700);
    MakeFolder(his, 0700);
    if (way.hisMode != 0) {
      ASSERT_EQ(::chown(his.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
      ASSERT_EQ(::chmod(his.c_str(), way.hisMode), 0);
    }
    // Where the bases lie: his folder itself, or a link of hers to it.
    std::string base = his;
    if (way.throughHerLink) {
      base = home + "/shared";
      ASSERT_EQ(::symlink(his.c_str(), base.c_str()), 0);
    }
    const testsupport::ScopedEnv homeEnv("HOME", home), tmp("TMPDIR", root / "no tmp"),
        runtime("XDG_RUNTIME_DIR", root / "no runtime"), cache("XDG_CACHE_HOME", base + "/cache"),
        config("XDG_CONFIG_HOME", base), data("XDG_DATA_HOME", base + "/data");
    const std::vector<std::string> before = Contents(his);
    const bool own = way.hisMode == 0;
    const FolderDoubt refused = own ? FolderDoubt::kNone : FolderDoubt::kAnotherUsers;
    EXPECT_EQ(platform::MakeOwnPlace(platform::UserPlace(platform::BaseFolder::kCache, "pennet")), refused);
    EXPECT_EQ(platform::MakeOwnPlace(platform::UserPlace(platform::BaseFolder::kData, "Tamarik/find")), refused);
    EXPECT_EQ(platform::MakeOwnPlace(platform::UserPlace(platform::BaseFolder::kConfig, "Tamarik")), refused);
    // The own folder, with no temporary nor runtime folder: in the cache place.
    platform::OwnCachePlace(true);
    const std::string ownFolder = platform::OwnTempFolder();
    if (own) {
      EXPECT_EQ(platform::FolderOf(ownFolder), his + "/cache/pennet");
      EXPECT_TRUE(std::filesystem::is_directory(his + "/data/Tamarik/find"));
      EXPECT_TRUE(std::filesystem::is_directory(his + "/Tamarik"));
      platform::RemoveOwnTempFolders();
    } else {
      EXPECT_EQ(ownFolder, "");
      EXPECT_EQ(Contents(his), before) << "nothing of hers in his folder";
    }
  }
}

}  // namespace own_folder_test
