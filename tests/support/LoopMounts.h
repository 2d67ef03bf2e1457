#pragma once
// A small file system of a kind users keep pages on, made in an image file
// inside the test's own folder and mounted there for the test's life: btrfs
// (one link for every folder), FAT (no owners, modes, links or attributes,
// times in whole seconds or two), ext4 as it is made today and an ext4 made
// without birth times (as ext3 and NFSv3 homes behave); and tmpfs, made in
// memory (as many systems' /tmp is). Needs root, the tools scripts/deps.sh
// --tests installs, and loop devices (FAT: the kernel's, else fusefat; or
// fusefat alone, a FUSE mount); where any is missing the mount is not made
// and says why. A tmpfs needs none of them in mounts of the user's own
// (PrivateMounts.h), where OnEachMount makes it for a plain user. FUSE
// mounts remove a file at once, as FAT does, though it is still open
// (hard_remove): by default the FUSE library keeps it under a hidden name
// of its own beside it until it is closed, and the close reaches it later.
// And a stick every user may write where every file is the user's (FAT
// mounted uid=USER,umask=002), played by a bind mount that forces the owner
// (bindfs) where no FAT can be mounted. A FAT through fusefat is open to
// every user where the user may open it so (allow_other), and shows every
// file as root's, whoever mounted it. Whether a mount was made is asked of
// the folder, never of the tool's exit code alone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <initializer_list>

#include "support/ExternalTools.h"
#include "support/PrivateMounts.h"
#include "support/TempDir.h"

namespace testsupport {

// Whether a file system is mounted at the folder: it lies on another device
// than the folder holding it. A tool's exit code does not say so: fusefat
// answers 0 when the system refused its mount (no /dev/fuse).
inline bool MountedAt(const std::string& folder) {
  struct stat at {}, above {};
  return ::stat(folder.c_str(), &at) == 0 && ::stat((folder + "/..").c_str(), &above) == 0 && at.st_dev != above.st_dev;
}

// Whether this user may make FUSE mounts: root, or anyone where /dev/fuse
// is open to her (fusermount mounts for her).
inline bool MayMountFuse() { return ::geteuid() == 0 || ::access("/dev/fuse", R_OK | W_OK) == 0; }

// The option that opens a FUSE mount to every user, where this user may
// give it: root, or anyone where the system's FUSE settings allow it
// ("user_allow_other"); "" elsewhere.
inline std::string OpenToEveryone() {
  if (::geteuid() == 0) return "allow_other";
  std::ifstream settings("/etc/fuse.conf");
  for (std::string line; std::getline(settings, line);)
    if (line.rfind("user_allow_other", 0) == 0) return "allow_other";
  return "";
}

// Mount options for a FUSE mount: those given, and `allow_other` where it may be given.
inline std::string FuseOptions(const std::string& given) {
  const std::string open = OpenToEveryone();
  return open.empty() ? given : given + "," + open;
}

enum class FileSystemKind { kBtrfs, kFat, kFuseFat, kExt4WithoutBirthTimes, kExt4, kTmpfs };

inline const char* NameOf(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kBtrfs: return "btrfs";
    case FileSystemKind::kFat: return "FAT";
    case FileSystemKind::kFuseFat: return "FAT through fusefat";
    case FileSystemKind::kExt4WithoutBirthTimes: return "ext4 without birth times";
    case FileSystemKind::kExt4: return "ext4";
    case FileSystemKind::kTmpfs: return "tmpfs";
  }
  return "?";
}

class LoopMount {
 public:
  LoopMount(FileSystemKind kind, const std::string& folder)
      : kind_(kind), image_(folder + "/image"), path_(folder + "/mounted") {
    if (kind == FileSystemKind::kTmpfs) {
      // By the system call: the tool refuses a plain user even in mounts
      // of her own.
      std::filesystem::create_directories(path_);
      mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=160m") == 0 && MountedAt(path_);
      if (!mounted_)
        reason_ = ::geteuid() == 0 ? "cannot mount a tmpfs" : "mounting needs root, or mounts of the user's own";
      return;
    }
    if (::geteuid() != 0 && !(kind == FileSystemKind::kFuseFat && MayMountFuse())) {
      reason_ = kind == FileSystemKind::kFuseFat ? "mounting needs root, or a /dev/fuse the user may open"
                                                 : "mounting needs root";
      return;
    }
    std::filesystem::create_directories(path_);
    // Sparse: the image takes only what the file system writes.
    if (RunTool("truncate -s 160M " + Quoted(image_)).exitCode != 0) {
      reason_ = "cannot make the image";
      return;
    }
    switch (kind) {
      case FileSystemKind::kBtrfs:
        Make("mkfs.btrfs", "-q");
        Mount("-o loop");
        break;
      case FileSystemKind::kExt4WithoutBirthTimes:
        Make("mkfs.ext4", "-q -F -I 128");
        Mount("-o loop");
        break;
      case FileSystemKind::kExt4:
        Make("mkfs.ext4", "-q -F -I 256");
        Mount("-o loop");
        break;
      case FileSystemKind::kTmpfs: break;
      case FileSystemKind::kFat:
        Make("mkfs.vfat", "");
        if (reason_.empty() && !Mount("-t vfat -o loop")) {
          reason_.clear();
          MountFuseFat("neither the kernel's FAT nor fusefat is here");
        }
        break;
      case FileSystemKind::kFuseFat:
        Make("mkfs.vfat", "");
        MountFuseFat("fusefat is not installed (scripts/deps.sh --tests installs it)");
        break;
    }
  }
  ~LoopMount() {
    if (!mounted_) return;
    if (kind_ == FileSystemKind::kTmpfs) ::umount2(path_.c_str(), MNT_DETACH);
    else RunTool((fuse_ ? "fusermount -u " : "umount ") + Quoted(path_));
  }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return path_; }
  // Unmounts the disk and mounts it again, as a stick taken out and put
  // back (or the machine started again): a FAT's folders may get other
  // numbers, a btrfs gives the next file the number past the highest it
  // holds. A tmpfs cannot be (what it held goes). False (with the reason)
  // when it could not be mounted again.
  bool MountAgain() {
    if (!mounted_ || kind_ == FileSystemKind::kTmpfs) return false;
    if (fuse_) {
      RunTool("fusermount -u " + Quoted(path_));
      mounted_ = fuse_ = false;
      MountFuseFat("fusefat is gone");
      return mounted_;
    }
    if (RunTool("umount " + Quoted(path_)).exitCode != 0) return false;
    mounted_ = false;
    return Mount(options_);
  }

 private:
  void Make(const std::string& tool, const std::string& options) {
    if (!reason_.empty()) return;
    if (!HaveTool(tool)) {
      reason_ = tool + " is not installed (scripts/deps.sh --tests installs it)";
      return;
    }
    if (RunTool(tool + " " + options + " " + Quoted(image_)).exitCode != 0) reason_ = tool + " failed";
  }
  void MountFuseFat(const std::string& missing) {
    if (!reason_.empty()) return;
    // Open to every user, as a desktop mounts a stick for the one at it.
    if (!HaveTool("fusefat")) {
      reason_ = missing;
    } else if (RunTool("fusefat -o " + FuseOptions("rw+,hard_remove") + " " + Quoted(image_) + " " + Quoted(path_))
                       .exitCode != 0 ||
               !MountedAt(path_)) {
      reason_ = "fusefat cannot mount (no /dev/fuse?)";
    } else {
      fuse_ = true;
      mounted_ = true;
    }
  }
  bool Mount(const std::string& options) {
    if (!reason_.empty()) return false;
    options_ = options;
    const ToolResult mounted =
        RunTool("mount " + options + " " + Quoted(image_) + " " + Quoted(path_), ToolStderr::kMerge);
    mounted_ = mounted.exitCode == 0 && MountedAt(path_);
    if (!mounted_) reason_ = "cannot mount: " + mounted.out;
    return mounted_;
  }

  FileSystemKind kind_;
  std::string image_, path_, reason_, options_;
  bool mounted_ = false, fuse_ = false;
};

// Whether the mount was made; where it was not, the test's output says so
// ("[ skipped  ]" and why), and the caller goes on to the next kind.
inline bool MountedOrSaid(const LoopMount& mount, FileSystemKind kind) {
  if (!mount.Mounted()) std::printf("[ skipped  ] %s: %s\n", NameOf(kind), mount.Reason().c_str());
  return mount.Mounted();
}

// Runs `test` (with the kind and the mount's path) on each kind that can
// be mounted, each in a folder of its own; answers how many could. Where
// the user is not root, the tmpfs is mounted, and the test run, in a child
// process in mounts of its own (CheckInPrivateMounts), where the system
// gives a plain user such mounts (user namespaces).
template <class Test>
int OnEachMount(std::initializer_list<FileSystemKind> kinds, const Test& test) {
  int mounted = 0;
  for (const FileSystemKind kind : kinds) {
    SCOPED_TRACE(NameOf(kind));
    const TempDir dir;
    const std::function<bool()> onMount = [&] {
      const LoopMount mount(kind, dir.Path());
      if (!MountedOrSaid(mount, kind)) return false;
      test(kind, mount.Path());
      return true;
    };
    if (kind != FileSystemKind::kTmpfs || ::geteuid() == 0) {
      mounted += onMount();
    } else if (const std::optional<bool> made = CheckInPrivateMounts(onMount)) {
      mounted += *made;
    } else {
      std::printf("[ skipped  ] %s: mounting needs root, or mounts of the user's own (user namespaces)\n",
                  NameOf(kind));
    }
  }
  return mounted;
}

// A folder shown at another path through bindfs (a FUSE mount), with the
// options given, for the test's life. Needs root and bindfs; says why
// where it cannot be made.
class BindfsMount {
 public:
  BindfsMount(const std::string& source, const std::string& path, const std::string& options) : path_(path) {
    if (!MayMountFuse()) {
      reason_ = "mounting needs root, or a /dev/fuse the user may open";
      return;
    }
    if (!HaveTool("bindfs")) {
      reason_ = "bindfs is not installed (scripts/deps.sh --tests installs it)";
      return;
    }
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(path_);
    // bindfs opens its mounts to every user unless told not to, which the
    // system refuses a plain user unless its FUSE settings allow it.
    const std::string open = OpenToEveryone().empty() ? " --no-allow-other" : "";
    const ToolResult mounted = RunTool("bindfs" + open + " " + options + " " + Quoted(source) + " " + Quoted(path_),
                                       ToolStderr::kMerge);
    mounted_ = mounted.exitCode == 0 && MountedAt(path_);
    if (!mounted_) reason_ = "cannot mount: " + mounted.out;
  }
  ~BindfsMount() {
    if (mounted_) RunTool("fusermount -u " + Quoted(path_));
  }
  BindfsMount(const BindfsMount&) = delete;
  BindfsMount& operator=(const BindfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_, reason_;
  bool mounted_ = false;
};

// A folder of the test's own shown at another path with every file and
// folder the user's, open to everyone to read and write, whoever made it.
class OwnerForcingMount : public BindfsMount {
 public:
  explicit OwnerForcingMount(const std::string& folder)
      : BindfsMount(folder + "/stick", folder + "/mounted",
                    "--force-user=" + std::to_string(::geteuid()) + " --force-group=" + std::to_string(::getegid()) +
                        " --perms=a+rwX -o " + FuseOptions("hard_remove")) {}
};

// A team's folder shown through a FUSE mount that passes each file's
// owner, bits and inode number through as they are, and keeps no birth time
// or generation number: nothing but the inode number tells one file from
// another that takes it after. Each member makes his files as himself.
class PassingFuseMount : public BindfsMount {
 public:
  PassingFuseMount(const std::string& source, const std::string& path)
      : BindfsMount(source, path, "--create-as-user -o " + FuseOptions("hard_remove")) {}
};

// Runs `test` with the mount's path on each FUSE mount that can be made
// here (FAT through fusefat, and a folder shown with every file the user's
// through bindfs), where nothing the file system keeps tells one file from
// another that later took its inode number: each in a folder of its own
// that another user may pass through (0711). Answers how many could.
template <class Test>
int OnEachFuseMount(const Test& test) {
  int mounted = 0;
  for (const bool fat : {true, false}) {
    SCOPED_TRACE(fat ? "FAT through fusefat" : "bindfs");
    const TempDir dir;
    if (::chmod(dir.Path().c_str(), 0711) != 0) continue;
    std::optional<LoopMount> fatMount;
    std::optional<OwnerForcingMount> bound;
    if (fat) fatMount.emplace(FileSystemKind::kFuseFat, dir.Path());
    else bound.emplace(dir.Path());
    if (!(fat ? fatMount->Mounted() : bound->Mounted())) {
      std::printf("[ skipped  ] %s: %s\n", fat ? "fusefat" : "bindfs",
                  (fat ? fatMount->Reason() : bound->Reason()).c_str());
      continue;
    }
    ++mounted;
    test(fat ? fatMount->Path() : bound->Path());
  }
  return mounted;
}

}  // namespace testsupport
