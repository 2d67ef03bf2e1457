// The private runtime folder: the user's $XDG_RUNTIME_DIR when it is theirs
// alone, else a folder made for them in the temporary folder; a folder of
// another user, one open to others, or a link or file planted at that name,
// is never used, and no folder's mode is changed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/RuntimeFolder.h"
#include "support/AnotherUser.h"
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

// The session folder is used only when it is the user's alone, as it
// stands: a folder open to the group (a team's, set-group-id) or to others
// is left as it is, its mode unchanged, and the program's own folder in
// the temporary folder is used instead.
TEST(PrivateRuntimeFolder, TheSessionFolderIsUsedWhenItIsTheUsersAlone) {
  if (!testsupport::CanPlayAnotherUser() || !testsupport::OwnGroupListsNoMember())
    GTEST_SKIP() << "needs root, of a group of its own, to give folders a shared group";
  struct Case {
    const char* name;
    mode_t mode;  // 0: the folder is not made
    uid_t owner;
    bool sharedGroup;  // its group is one other people are in (else the user's own)
    bool used;         // else the folder made in the temporary folder, or none
  };
  const std::vector<Case> cases = {
      {"private", 0700, ::geteuid(), false, true},
      {"private and sticky", 01700, ::geteuid(), false, true},
      {"others may read it", 0705, ::geteuid(), false, false},
      {"a shared group may read it", 0750, ::geteuid(), true, false},
      {"a shared group may write it", 0770, ::geteuid(), true, false},
      {"a team's folder", 02775, ::geteuid(), true, false},
      {"the user's own group may use it", 0770, ::geteuid(), false, true},
      {"open to everyone", 0777, ::geteuid(), false, false},
      {"missing", 0, ::geteuid(), false, false},
      {"another user's", 0700, kSomeoneElse, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    testsupport::ScopedEnv tmpdir("TMPDIR", tmp.Path());
    const std::string session = tmp / "session";
    if (c.mode != 0) {
      std::filesystem::create_directory(session);
      if (c.sharedGroup) {
        ASSERT_EQ(::chown(session.c_str(), static_cast<uid_t>(-1), testsupport::kSharedGroup), 0);
      }
      ASSERT_EQ(::chmod(session.c_str(), c.mode), 0);
    }
    ScopedRuntimeDir env(session.c_str());
    platform::PlaceDoubt reason;
    const std::string folder = platform::PrivateRuntimeFolder(c.owner, &reason);
    if (c.used) {
      EXPECT_EQ(folder, session);
    } else {
      EXPECT_NE(folder, session);
    }
    if (c.mode != 0) {
      EXPECT_EQ(ModeOf(session), S_IFDIR | c.mode) << "the session folder's mode is never changed";
    }
    if (c.owner != ::geteuid()) {
      // Nothing this test can make belongs to them: no folder at all.
      EXPECT_EQ(folder, "");
      EXPECT_EQ(reason.doubt, platform::FolderDoubt::kAnotherUsers);
    } else if (!c.used) {
      // The program's own, private from the start.
      EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(tmp.Path()));
      EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700);
    }
  }
}

// A folder is private only with no permission bit for others, nor for its
// group unless that is the user's own group no one else is in.
TEST(PrivateRuntimeFolder, AFolderIsPrivateOnlyWithNoBitForTheGroupOrOthers) {
  if (!testsupport::CanPlayAnotherUser() || !testsupport::OwnGroupListsNoMember())
    GTEST_SKIP() << "needs root, of a group of its own, to give folders a shared group";
  TempDir tmp;
  for (const bool shared : {true, false}) {
    for (const mode_t mode : {0700u, 0710u, 0740u, 0720u, 0701u, 0704u, 0702u, 0770u, 02770u, 0777u}) {
      SCOPED_TRACE(shared ? "a shared group" : "the user's own group");
      const std::string folder = tmp / ((shared ? "s" : "o") + std::to_string(mode));
      std::filesystem::create_directory(folder);
      if (shared) {
        ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), testsupport::kSharedGroup), 0);
      }
      ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
      platform::PlaceDoubt reason;
      const bool privateMode = shared ? mode == 0700u : (mode & 07) == 0;
      EXPECT_EQ(platform::IsPrivateFolder(folder, ::geteuid(), false, reason), privateMode) << std::oct << mode;
      EXPECT_EQ(ModeOf(folder), S_IFDIR | mode);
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

  // Opened up (by the user, or anyone else): never used, nor changed back.
  ::chmod(made.c_str(), 0755);
  platform::PlaceDoubt why;
  EXPECT_EQ(platform::PrivateRuntimeFolder(::geteuid(), &why), "");
  EXPECT_EQ(why.doubt, platform::FolderDoubt::kOthersMayEnter);
  EXPECT_EQ(why.folder, made);
  EXPECT_EQ(ModeOf(made), S_IFDIR | 0755);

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
    platform::PlaceDoubt reason;
    EXPECT_EQ(platform::PrivateRuntimeFolder(::geteuid(), &reason), "");
    EXPECT_EQ(reason.doubt, platform::FolderDoubt::kMissing);
    EXPECT_EQ(reason.folder, made);
  }
  std::filesystem::remove_all(made);
  EXPECT_EQ(platform::PrivateRuntimeFolder(kSomeoneElse), "") << "a folder this user made is not another's";
}

}  // namespace runtime_folder_test
