#pragma once
// Folders whose disk has no room for what a save makes, mounted for the
// test's life in the test's own folder (by root, or by a plain user in
// mounts of the test's own, PrivateMounts.h; each says why where it cannot
// be made): one that has no room left for a byte (a small disk in memory
// filled), one that can make no new file (every inode taken, as an ext4
// full of small files), and one whose quota is used up, where the
// system answers EDQUOT (a disk quota exceeded) to a new file and to its
// bytes. The quota is the kernel's user quota on an ext4 made with them
// (mkfs.ext4 -O quota, mounted with usrquota, a small setquota for the
// user who then writes there), where the kernel keeps such quotas; else a
// btrfs subvolume's quota group, which holds every writer to it. A quota
// needs a disk made from an image (a loop device), which root alone may
// mount.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ExternalTools.h"
#include "support/LoopMounts.h"
#include "support/PrivateMounts.h"

namespace testsupport {

class FullPlace {
 public:
  enum class Kind { kNoRoomLeft, kNoFileLeft, kQuotaUsedUp };

  // `user`: who is to write there (a quota is his; the test runs his
  // writes as him where the quota is a user's).
  FullPlace(Kind kind, const std::string& folder, uid_t user = ::geteuid())
      : kind_(kind), folder_(folder), path_(folder + "/full") {
    if (::geteuid() != 0 && !InMountsOfItsOwn()) {
      reason_ = "mounting needs root, or mounts of the test's own";
      return;
    }
    std::filesystem::create_directories(path_);
    if (kind == Kind::kNoRoomLeft || kind == Kind::kNoFileLeft) {
      if (::mount("tmpfs", path_.c_str(), "tmpfs", 0,
                  kind == Kind::kNoRoomLeft ? "size=64m,mode=0777" : "size=64m,nr_inodes=32,mode=0777") != 0) {
        reason_ = "cannot mount a small file system here";
        return;
      }
      unmount_ = path_;
      return;
    }
    if (::geteuid() != 0) {
      reason_ = "a quota needs a disk made from an image (a loop device), which only root may mount";
      return;
    }
    if (UserQuota(user)) return;
    const std::string whyNotUserQuota = reason_;
    reason_.clear();
    if (GroupQuota()) {
      std::printf("[   info   ] a quota group of btrfs holds the folder: %s\n", whyNotUserQuota.c_str());
      return;
    }
    reason_ = whyNotUserQuota + "; " + reason_;
  }
  ~FullPlace() {
    if (!unmount_.empty()) ::umount2(unmount_.c_str(), MNT_DETACH);
    if (!volume_.empty()) ::umount2(volume_.c_str(), MNT_DETACH);
  }
  FullPlace(const FullPlace&) = delete;
  FullPlace& operator=(const FullPlace&) = delete;

  bool Made() const { return reason_.empty(); }
  const std::string& Reason() const { return reason_; }
  // The folder to save into.
  const std::string& Path() const { return path_; }
  // Whether only the user given is held to the quota (the kernel's user
  // quota): the writes to be refused must be his.
  bool OnlyHisWritesHeld() const { return userQuota_; }

  // Takes what room is left: every byte it still holds, every file it can
  // still make, or every byte the quota still lets in. False when the
  // place never said it was full. A place with no room left gives
  // `leaving` bytes back once full: room for part of a file.
  bool Fill(off_t leaving = 0) {
    if (kind_ == Kind::kNoRoomLeft) {
      const std::string filler = path_ + "/filler";
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) return errno == ENOSPC;
      const std::string block(64 << 10, 'f');
      bool refused = false;
      for (int i = 0; i < 4096 && !refused; ++i)
        if (::write(fd, block.data(), block.size()) < 0) refused = errno == ENOSPC;
      const off_t filled = ::lseek(fd, 0, SEEK_END);
      if (refused && leaving > 0) refused = filled >= 0 && ::ftruncate(fd, std::max<off_t>(filled - leaving, 0)) == 0;
      ::close(fd);
      return refused;
    }
    if (kind_ == Kind::kNoFileLeft) {
      for (int i = 0; i < 64; ++i) {
        const std::string filler = path_ + "/filler" + std::to_string(i);
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return errno == ENOSPC;
        ::close(fd);
      }
      return false;
    }
    const std::string filler = path_ + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EDQUOT;
    const std::string block(64 << 10, 'f');
    bool refused = false;
    for (int i = 0; i < 4096 && !refused; ++i) {
      if (::write(fd, block.data(), block.size()) < 0) refused = errno == EDQUOT;
      // A quota group counts what a transaction committed.
      if (i % 8 == 7) ::fsync(fd);
    }
    ::close(fd);
    ::sync();
    return refused;
  }

 private:
  bool UserQuota(uid_t user) {
    const std::string image = folder_ + "/quota.img";
    if (!HaveTool("setquota") || !HaveTool("mkfs.ext4")) {
      reason_ = "setquota is not installed (scripts/deps.sh --tests installs it)";
      return false;
    }
    if (RunTool("truncate -s 64M " + Quoted(image)).exitCode != 0 ||
        RunTool("mkfs.ext4 -q -F -O quota -E quotatype=usrquota " + Quoted(image)).exitCode != 0) {
      reason_ = "cannot make an ext4 with quotas";
      return false;
    }
    if (RunTool("mount -o loop,usrquota " + Quoted(image) + " " + Quoted(path_), ToolStderr::kMerge).exitCode != 0 ||
        !MountedAt(path_)) {
      reason_ = "this kernel mounts no ext4 with quotas (it keeps no quotas)";
      return false;
    }
    unmount_ = path_;
    ::chmod(path_.c_str(), 0777);
    // 256 KiB and 64 files for the user.
    if (RunTool("setquota -u " + std::to_string(user) + " 256 256 64 64 " + Quoted(path_)).exitCode != 0) {
      reason_ = "setquota failed";
      return false;
    }
    userQuota_ = user != 0;
    return true;
  }
  bool GroupQuota() {
    const std::string image = folder_ + "/group.img", volume = folder_ + "/volume";
    if (!HaveTool("btrfs") || !HaveTool("mkfs.btrfs")) {
      reason_ = "btrfs-progs is not installed";
      return false;
    }
    std::filesystem::create_directories(volume);
    if (RunTool("truncate -s 256M " + Quoted(image)).exitCode != 0 ||
        RunTool("mkfs.btrfs -q " + Quoted(image)).exitCode != 0 ||
        RunTool("mount -o loop " + Quoted(image) + " " + Quoted(volume)).exitCode != 0 || !MountedAt(volume)) {
      reason_ = "cannot mount a btrfs";
      return false;
    }
    volume_ = volume;
    const std::string team = volume + "/team";
    if (RunTool("btrfs quota enable " + Quoted(volume)).exitCode != 0 ||
        RunTool("btrfs subvolume create " + Quoted(team)).exitCode != 0 ||
        RunTool("btrfs qgroup limit 4M " + Quoted(team)).exitCode != 0) {
      reason_ = "btrfs keeps no quota groups here";
      return false;
    }
    ::chmod(team.c_str(), 0777);
    if (RunTool("mount --bind " + Quoted(team) + " " + Quoted(path_)).exitCode != 0 || !MountedAt(path_)) {
      reason_ = "cannot show the subvolume";
      return false;
    }
    unmount_ = path_;
    return true;
  }

  Kind kind_;
  std::string folder_, path_, reason_, unmount_, volume_;
  bool userQuota_ = false;

};

}  // namespace testsupport
