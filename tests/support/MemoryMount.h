#pragma once
// A folder on a file system that keeps its files in memory, for a test's
// life: a tmpfs or a ramfs mounted in a folder of the test's own where the
// test runs as root; else a folder of its own in /dev/shm where that is a
// tmpfs. Its files are memory charged to their writer's cgroup. Reason()
// says why there is none.
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

class MemoryMount {
 public:
  explicit MemoryMount(const char* type = "tmpfs") {
    if (::geteuid() == 0) {
      path_ = dir_ / "mounted";
      std::filesystem::create_directories(path_);
      mounted_ = ::mount(type, path_.c_str(), type, 0, "mode=0700") == 0;
      if (!mounted_) reason_ = std::string("cannot mount a ") + type;
      return;
    }
    struct statfs shm {};
    if (std::string(type) != "tmpfs" || ::statfs("/dev/shm", &shm) != 0 ||
        static_cast<unsigned long>(shm.f_type) != 0x01021994UL) {
      reason_ = std::string("mounting a ") + type + " needs root (and /dev/shm is no tmpfs here)";
      return;
    }
    std::string pattern = "/dev/shm/pennet-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      reason_ = "cannot make a folder in /dev/shm";
      return;
    }
    path_ = pattern;
    inShm_ = true;
  }
  ~MemoryMount() {
    std::error_code ignored;
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (inShm_) std::filesystem::remove_all(path_, ignored);
  }
  MemoryMount(const MemoryMount&) = delete;
  MemoryMount& operator=(const MemoryMount&) = delete;

  // Empty where the folder is there.
  const std::string& Reason() const { return reason_; }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  TempDir dir_;
  std::string path_, reason_;
  bool mounted_ = false, inShm_ = false;
};

}  // namespace testsupport
