// A save that may only make a new file (a recovery copy): made with the
// bits asked for whatever the umask, and never replacing anything that
// stands at the name, not even what appears there while it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "support/TempDir.h"

namespace {

using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

TEST(SafeSaveNewFile, MakesANewFileWithItsBitsAndReplacesNothing) {
  struct Case {
    const char* name;
    // What stands at the name: before the save, or (`during`) put there
    // while the save writes.
    std::function<void(const TempDir& dir, const std::string& target)> place;
    bool during;
    bool saved;
  };
  const auto file = [](const TempDir&, const std::string& target) {
    WriteText(target, "theirs");
    ::chmod(target.c_str(), 0666);
  };
  const auto link = [](const TempDir& dir, const std::string& target) {
    ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), target.c_str()), 0);
  };
  const Case cases[] = {
      {"nothing", [](const TempDir&, const std::string&) {}, false, true},
      {"a file", file, false, false},
      {"a link leading nowhere", link, false, false},
      {"a file put there while it writes", file, true, false},
      {"a link put there while it writes", link, true, false},
  };
  const mode_t oldMask = ::umask(0);  // the bits asked for, not what the umask lets through
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.File("copy.z4g");
    if (!c.during) c.place(dir, target);
    platform::SaveOptions options;
    options.newFileMode = 0600;
    const bool saved = platform::SaveFileSafely(
        target,
        [&](platform::SaveTemporary& temporary) {
          if (c.during) c.place(dir, target);
          return platform::WriteAllTo(temporary, "copy");
        },
        nullptr, options);
    EXPECT_EQ(saved, c.saved);
    if (c.saved) {
      EXPECT_EQ(ReadText(target), "copy");
      EXPECT_EQ(ModeOf(target), S_IFREG | 0600);
    } else {
      EXPECT_EQ(errno, EEXIST);
      EXPECT_NE(ReadText(target), "copy");
      EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere"))) << "nothing made behind the link";
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"copy.z4g"}) << "no temporary left";
  }
  ::umask(oldMask);
}

}  // namespace
