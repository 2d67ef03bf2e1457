#pragma once
// Disks whose owners are shown by a mapping, for tests: every file system
// played as one (PlayedMapping), and a team's folder on an ext4 shown to
// the test through bindfs mounts that map owners (OnMappedMounts).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files/detail/MappedOwners.h"
#include "support/LoopMounts.h"
#include "support/TempDir.h"

namespace testsupport {

// While it lives, every file system is taken as one whose owners are shown
// by a mapping.
class PlayedMapping {
 public:
  PlayedMapping() : was_(platform::detail::PlayMappedOwners(true)) {}
  ~PlayedMapping() { platform::detail::PlayMappedOwners(was_); }
  PlayedMapping(const PlayedMapping&) = delete;
  PlayedMapping& operator=(const PlayedMapping&) = delete;

 private:
  bool was_;
};

// Her page in a team's folder on an ext4, shown to her through a bindfs
// mount that maps owners (every file hers: --mirror, or --force-user), with
// no cache of names or attributes; `member` works in the folder itself.
// Skipped with the reason where a mount cannot be made.
inline void OnMappedMounts(const std::function<void(const std::string& shown, const std::string& team)>& test) {
  int made = 0;
  for (const char* options : {"--mirror=root", "--force-user=root --force-group=root"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const LoopMount ext4(FileSystemKind::kExt4, dir.Path());
    if (!MountedOrSaid(ext4, FileSystemKind::kExt4)) continue;
    const std::string team = ext4.Path() + "/team";
    ASSERT_TRUE(std::filesystem::create_directory(team));
    ASSERT_EQ(::chmod(team.c_str(), 0777), 0);
    const BindfsMount shown(team, dir / "shown",
                            std::string(options) + " -o " +
                                FuseOptions("hard_remove,attr_timeout=0,entry_timeout=0,negative_timeout=0"));
    if (!shown.Mounted()) {
      std::printf("[ skipped  ] bindfs %s: %s\n", options, shown.Reason().c_str());
      continue;
    }
    ++made;
    test(shown.Path(), team);
  }
  if (made == 0) GTEST_SKIP() << "no mapped mount could be made here";
}

}  // namespace testsupport
