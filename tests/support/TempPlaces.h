#pragma once
// Temporary folders ($TMPDIR) of every kind a careless environment gives,
// and an environment in which the program finds no place at all for its
// own folder. Kinds of another user's need root (tests skip without it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/AnotherUser.h"
#include "support/TempDir.h"

namespace testsupport {

// Where the temporary folder ($TMPDIR) may stand when the own folder is
// made, and what lies there.
enum class TmpKind {
  kPrivate,          // the user's, 0700
  kSharedSticky,     // the system's, 1777
  kOwnGroup,         // the user's, 0770, of the user's own group
  kShared,           // the user's, 0777 without the sticky bit
  kSharedGroup,      // the user's, 0770, of a group others are in
  kAnothers,         // another user's, 0755
  kAnothersSticky,   // another user's, 1777
  kMissing,
  kAFile,
};

// Makes the temporary folder `tmp` of that kind.
inline void MakeTmp(const std::string& tmp, TmpKind kind) {
  if (kind == TmpKind::kMissing) return;
  if (kind == TmpKind::kAFile) {
    WriteText(tmp, "not a folder");
    return;
  }
  ASSERT_TRUE(std::filesystem::create_directory(tmp));
  const uid_t anyone = static_cast<uid_t>(-1);
  switch (kind) {
    case TmpKind::kPrivate: ASSERT_EQ(::chmod(tmp.c_str(), 0700), 0); break;
    case TmpKind::kSharedSticky: ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0); break;
    case TmpKind::kOwnGroup: ASSERT_EQ(::chmod(tmp.c_str(), 0770), 0); break;
    case TmpKind::kShared: ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0); break;
    case TmpKind::kSharedGroup:
      ASSERT_EQ(::chown(tmp.c_str(), anyone, testsupport::kSharedGroup), 0);
      ASSERT_EQ(::chmod(tmp.c_str(), 0770), 0);
      break;
    case TmpKind::kAnothers:
      ASSERT_EQ(::chown(tmp.c_str(), testsupport::kAnotherUser, testsupport::kSharedGroup), 0);
      ASSERT_EQ(::chmod(tmp.c_str(), 0755), 0);
      break;
    case TmpKind::kAnothersSticky:
      ASSERT_EQ(::chown(tmp.c_str(), testsupport::kAnotherUser, testsupport::kSharedGroup), 0);
      ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
      break;
    case TmpKind::kMissing:
    case TmpKind::kAFile: break;
  }
}

// Whether making the kind needs root (another user's folder, a group's).
inline bool NeedsRoot(TmpKind kind) {
  return kind == TmpKind::kSharedGroup || kind == TmpKind::kAnothers || kind == TmpKind::kAnothersSticky;
}

// While it lives: the temporary folder of that kind in `root`, a runtime
// folder that is not private, and a cache home that cannot be made (below
// a file), so the program's own folder has no place.
class NoPlaceForOwnFolder {
 public:
  NoPlaceForOwnFolder(const std::string& root, TmpKind tmp)
      : tmpdir_("TMPDIR", root + "/tmp"), runtime_("XDG_RUNTIME_DIR", root + "/runtime"),
        cache_("XDG_CACHE_HOME", root + "/a file/cache"), home_("HOME", root + "/a file") {
    MakeTmp(root + "/tmp", tmp);
    std::filesystem::create_directory(root + "/runtime");
    ::chmod((root + "/runtime").c_str(), 0755);
    WriteText(root + "/a file", "");
  }

 private:
  ScopedEnv tmpdir_, runtime_, cache_, home_;
};

// While it lives (the tests run as root): a temporary folder as /tmp is
// ($TMPDIR: root's, sticky, open to all) in which another user made
// "runtime-root" first, no session runtime folder, the display ":7", and a
// cache home of the test's own.
class PlantedRuntimeFolder {
 public:
  PlantedRuntimeFolder()
      : tmp_(Made(root_)), planted(tmp_ + "/runtime-root"), cacheHome(cache_.Path()), noSession_("XDG_RUNTIME_DIR"),
        display_("DISPLAY", ":7"), tmpdir_("TMPDIR", tmp_), cacheEnv_("XDG_CACHE_HOME", cache_.Path()) {
    EXPECT_TRUE(RunAsAnotherUser([this] { return ::mkdir(planted.c_str(), 0700) == 0; }));
  }

 private:
  static std::string Made(const TempDir& root) {
    const std::string tmp = root / "tmp";
    EXPECT_EQ(::chmod(root.Path().c_str(), 0711), 0);  // the other user may pass through
    EXPECT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(tmp.c_str(), 01777), 0);
    return tmp;
  }
  TempDir root_, cache_;
  std::string tmp_;

 public:
  const std::string planted, cacheHome;

 private:
  ScopedEnv noSession_, display_, tmpdir_, cacheEnv_;
};

}  // namespace testsupport
