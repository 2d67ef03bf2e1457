// A file the program found (and wrote, or meant to replace) is removed
// again only through the folder it holds and only while the name there
// still names that very file of the user's: whatever another user, or
// anything else, put at the name meanwhile stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/FolderWalk.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace found_file_test {

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

// Between the look and the removal, the name in a folder everyone may
// write (no sticky bit) comes to name something else; only the file found
// is ever removed.
TEST(FoundFile, IsRemovedOnlyWhileItsNameStillNamesIt) {
  struct Case {
    const char* name;
    // What happens at `at` after the look; `diary` is a file of hers elsewhere.
    std::function<bool(const std::string& at, const std::string& diary)> meanwhile;
    bool anotherUser;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&, const std::string&) { return true; }, false, true},
      {"another file of hers renamed over it",
       [](const std::string& at, const std::string&) {
         WriteText(at + ".new", "hers, newer");
         return ::rename((at + ".new").c_str(), at.c_str()) == 0;
       },
       false, false},
      {"his file renamed over it",
       [](const std::string& at, const std::string&) {
         WriteText(at + ".his", "his");
         return ::rename((at + ".his").c_str(), at.c_str()) == 0;
       },
       true, false},
      {"his link to her diary put in its place",
       [](const std::string& at, const std::string& diary) {
         return ::unlink(at.c_str()) == 0 && ::symlink(diary.c_str(), at.c_str()) == 0;
       },
       true, false},
      {"a folder put in its place",
       [](const std::string& at, const std::string&) { return ::unlink(at.c_str()) == 0 && ::mkdir(at.c_str(), 0755) == 0; },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.anotherUser && !testsupport::CanPlayAnotherUser()) continue;
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // the other user may pass through
    const std::string shared = dir / "shared", diary = dir / "diary.txt", at = shared + "/scene.Z4K";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    WriteText(diary, "my diary");
    WriteText(at, "hers, as found");
    platform::FileInFolder found;
    platform::WalkResult walked;
    ASSERT_TRUE(platform::FindFileSafely(at, found, walked)) << walked.reason;
    ASSERT_TRUE(found.exists);
    ASSERT_TRUE(c.anotherUser ? testsupport::RunAsAnotherUser([&] { return c.meanwhile(at, diary); })
                              : c.meanwhile(at, diary));
    const auto before = std::filesystem::symlink_status(at).type();
    EXPECT_EQ(platform::RemoveFoundFile(found), c.removed);
    if (c.removed) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at)));
    } else {
      EXPECT_EQ(std::filesystem::symlink_status(at).type(), before) << "what is there now stays";
    }
    EXPECT_EQ(ReadText(diary), "my diary");
  }
}

}  // namespace found_file_test
