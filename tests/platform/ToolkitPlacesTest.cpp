// The places the toolkit keeps things in, pointed at the program's own
// before it starts: its runtime folder only where it would take it (a
// folder of mode 0700 exactly), else nowhere, so it never makes one of its
// own in the temporary folder; and the environment as it was afterwards.
// The user's base folders are taken from the environment only when they
// are absolute paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/Paths.h"
#include "platform/files/ToolkitPlaces.h"
#include "platform/files/UserFolders.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace toolkit_places_test {

using testsupport::ScopedEnv;
using testsupport::TempDir;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "(unset)";
}

// A runtime folder of the user's in her own private group, 0770, passes the
// program's own check but not the toolkit's, which would then make one in
// the temporary folder: the toolkit is given none, and makes none. A 0700
// one is given.
TEST(ToolkitPlaces, TheToolkitGetsARuntimeFolderOnlyOfModeExactly0700) {
  struct Case {
    const char* name;
    mode_t mode;
    bool given;
  };
  for (const Case& c : {Case{"0700", 0700, true}, Case{"0770, the user's private group", 0770, false}}) {
    SCOPED_TRACE(c.name);
    if (c.mode != 0700 && !testsupport::OwnGroupListsNoMember()) continue;
    TempDir dir, temp;
    const std::string runtime = dir / "runtime";
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    ASSERT_EQ(::chmod(runtime.c_str(), c.mode), 0);
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime), tmpdir("TMPDIR", temp.Path());
    {
      const platform::ToolkitPlaces places;
      EXPECT_EQ(Environment("XDG_RUNTIME_DIR") == runtime, c.given) << Environment("XDG_RUNTIME_DIR");
      const QString asked = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
      if (c.given) {
        EXPECT_EQ(asked.toStdString(), runtime);
      }
    }
    EXPECT_TRUE(platform::ListDirectory(temp.Path()).empty()) << "the toolkit made a folder of its own there";
    EXPECT_EQ(Environment("XDG_RUNTIME_DIR"), runtime) << "put back";
    EXPECT_EQ(Environment("TMPDIR"), temp.Path()) << "put back";
  }
}

// $XDG_CONFIG_HOME, $XDG_CACHE_HOME and $XDG_DATA_HOME are used only when
// they are absolute; a relative one (which would name a folder below
// wherever the program was started) is left for the folder in the home.
TEST(ToolkitPlaces, ARelativeBaseFolderIsRefusedForTheOneInTheHome) {
  struct Case {
    const char* variable;
    platform::BaseFolder kind;
    const char* inHome;
  };
  TempDir home;
  const ScopedEnv homeEnv("HOME", home.Path());
  for (const Case& c : {Case{"XDG_CONFIG_HOME", platform::BaseFolder::kConfig, ".config"},
                        Case{"XDG_CACHE_HOME", platform::BaseFolder::kCache, ".cache"},
                        Case{"XDG_DATA_HOME", platform::BaseFolder::kData, ".local/share"}}) {
    SCOPED_TRACE(c.variable);
    {
      const ScopedEnv relative(c.variable, "relative/place");
      EXPECT_EQ(platform::UserPlace(c.kind, "pennet").folder, home / (std::string(c.inHome) + "/pennet"));
    }
    {
      const ScopedEnv absolute(c.variable, home / "elsewhere");
      EXPECT_EQ(platform::UserPlace(c.kind, "pennet").folder, home / "elsewhere/pennet");
    }
  }
}

}  // namespace toolkit_places_test
