// Whether a folder is one of the user's own is asked of the folder a save
// would reach, walked to as a save walks: the folders a link leads through
// count, and so does the folder the link lies in. And the folders the
// program makes for the user's data are never the home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/Paths.h"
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
  EXPECT_FALSE(platform::MakeFoldersPrivately(dir / "nonexistent/.local/share/Tamarik"));
  EXPECT_FALSE(platform::MakeFoldersPrivately(dir / "nonexistent"));
  EXPECT_FALSE(std::filesystem::exists(dir / "nonexistent"));
  // Outside the home folder, the missing folders are made for the user alone.
  EXPECT_TRUE(platform::MakeFoldersPrivately(dir / "data/Tamarik"));
  struct stat status {};
  ASSERT_EQ(::stat((dir / "data").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  // Inside an existing home, too.
  ASSERT_TRUE(std::filesystem::create_directory(dir / "home"));
  const testsupport::ScopedEnv existing("HOME", dir / "home");
  EXPECT_TRUE(platform::MakeFoldersPrivately(dir / "home/.config/Tamarik"));
}

}  // namespace own_folder_test
