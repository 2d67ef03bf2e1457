// The private runtime folder: the user's $XDG_RUNTIME_DIR when it is theirs
// alone, else a folder made for them in the temporary folder; a folder of
// another user, or a link or file planted at that name, is never used.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/RuntimeFolder.h"
#include "support/TempDir.h"

namespace runtime_folder_test {

using testsupport::TempDir;

// A uid that stands for another user: folders this test makes are not theirs.
const uid_t kSomeoneElse = ::geteuid() + 1;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// Sets (or, with null, clears) XDG_RUNTIME_DIR for one scope.
class ScopedRuntimeDir {
 public:
  explicit ScopedRuntimeDir(const char* value) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old, hadOld_ = true;
    if (value)
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }
  ~ScopedRuntimeDir() {
    if (hadOld_)
      ::setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

TEST(PrivateRuntimeFolder, TheSessionFolderIsUsedWhenItIsTheUsersAlone) {
  struct Case {
    const char* name;
    mode_t mode;  // 0: the folder is not made
    uid_t owner;
    bool used;  // else the folder made in the temporary folder, or none
  };
  const std::vector<Case> cases = {
      {"private", 0700, ::geteuid(), true},
      {"open to others: made private", 0777, ::geteuid(), true},
      {"missing", 0, ::geteuid(), false},
      {"another user's", 0700, kSomeoneElse, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
    const std::string session = tmp / "session";
    if (c.mode != 0) {
      std::filesystem::create_directory(session);
      ::chmod(session.c_str(), c.mode);
    }
    ScopedRuntimeDir env(session.c_str());
    std::string reason;
    const std::string folder = platform::PrivateRuntimeFolder(c.owner, &reason);
    if (c.used) {
      EXPECT_EQ(folder, session);
      EXPECT_EQ(ModeOf(session), S_IFDIR | 0700);
    } else {
      EXPECT_NE(folder, session);
    }
    if (c.owner != ::geteuid()) {
      // Nothing this test can make belongs to them: no folder at all.
      EXPECT_EQ(folder, "");
      EXPECT_NE(reason, "");
    }
  }
}

// Without a session folder one is made in the temporary folder, private
// from the start. Someone who plants a link, a file or a folder of their
// own at its name only keeps it from being used.
TEST(PrivateRuntimeFolder, TheFolderMadeInTheTemporaryFolderIsNeverAPlantedOne) {
  TempDir tmp;
  testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
  ScopedRuntimeDir env(nullptr);
  const std::string made = platform::PrivateRuntimeFolder(::geteuid());
  ASSERT_EQ(std::filesystem::path(made).parent_path(), std::filesystem::path(tmp.Path()));
  EXPECT_EQ(std::filesystem::path(made).filename().string().rfind("runtime-", 0), 0u) << made;
  EXPECT_EQ(ModeOf(made), S_IFDIR | 0700);

  // Opened up: made private again, and used.
  ::chmod(made.c_str(), 0755);
  EXPECT_EQ(platform::PrivateRuntimeFolder(::geteuid()), made);
  EXPECT_EQ(ModeOf(made), S_IFDIR | 0700);

  const std::string elsewhere = tmp / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  struct Planted {
    const char* name;
    void (*plant)(const std::string& at, const std::string& elsewhere);
  };
  const std::vector<Planted> planted = {
      {"a link to a private folder",
       [](const std::string& at, const std::string& target) { std::filesystem::create_directory_symlink(target, at); }},
      {"a file", [](const std::string& at, const std::string&) { testsupport::WriteText(at, "x"); }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    std::filesystem::remove_all(made);
    p.plant(made, elsewhere);
    std::string reason;
    EXPECT_EQ(platform::PrivateRuntimeFolder(::geteuid(), &reason), "");
    EXPECT_NE(reason, "");
  }
  std::filesystem::remove_all(made);
  EXPECT_EQ(platform::PrivateRuntimeFolder(kSomeoneElse), "") << "a folder this user made is not another's";
}

}  // namespace runtime_folder_test
