#pragma once
// A memory cgroup made for a test, as a session's slice holds a program's
// own scope: an outer cgroup with a limit on what its processes may take
// (swap too, where the system counts it) and, inside it, a leaf without a
// limit for a child process to join. Made at the root of the memory
// controller's mount (cgroup v1's memory hierarchy, or a cgroup2 mount
// whose root offers the memory controller) where the tests run as root;
// elsewhere Why() tells what is missing. Removed when the object goes,
// once the processes that joined it have ended.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

class MemoryCgroup {
 public:
  explicit MemoryCgroup(std::uint64_t limitBytes) {
    if (::geteuid() != 0) {
      why_ = "making a cgroup needs root";
      return;
    }
    const std::string mount = FindMemoryMount();
    if (mount.empty()) {
      why_ = "no memory controller is mounted where this process can use it";
      return;
    }
    outer_ = mount + "/pennet-test-" + std::to_string(::getpid()) + "-" + std::to_string(++Made());
    if (::mkdir(outer_.c_str(), 0755) != 0) {
      why_ = "cannot make a cgroup under " + mount;
      outer_.clear();
      return;
    }
    leaf_ = outer_ + "/leaf";
    const std::string limit = std::to_string(limitBytes);
    // Swap counted in: the kernel must not rescue the process by swapping.
    const bool limited = v2_ ? Write(outer_ + "/memory.max", limit) && WriteWhereThere(outer_ + "/memory.swap.max", "0")
                             : Write(outer_ + "/memory.limit_in_bytes", limit) &&
                                   WriteWhereThere(outer_ + "/memory.memsw.limit_in_bytes", limit);
    if (!limited || (v2_ && !Write(outer_ + "/cgroup.subtree_control", "+memory")) || ::mkdir(leaf_.c_str(), 0755) != 0)
      why_ = "cannot set the memory limit of " + outer_;
  }
  ~MemoryCgroup() {
    if (!leaf_.empty()) ::rmdir(leaf_.c_str());
    if (!outer_.empty()) ::rmdir(outer_.c_str());
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  // Empty when the cgroup is made.
  const std::string& Why() const { return why_; }
  // Moves the calling process into the leaf: for a forked child.
  bool Join() const { return Write(leaf_ + "/cgroup.procs", std::to_string(::getpid())); }
  // The file telling the memory the leaf's processes hold now.
  std::string UsageFile() const { return leaf_ + (v2_ ? "/memory.current" : "/memory.usage_in_bytes"); }
  // The processes the kernel's out-of-memory killer ended in the leaf so
  // far (cgroup v1 counts them there alone); -1 when the system does not
  // tell.
  long OomKills() const {
    std::ifstream in(leaf_ + (v2_ ? "/memory.events" : "/memory.oom_control"));
    std::string key;
    long value = 0;
    while (in >> key >> value)
      if (key == "oom_kill") return value;
    return -1;
  }

 private:
  static int& Made() {
    static int made = 0;
    return made;
  }
  static bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
  }
  static bool WriteWhereThere(const std::string& path, const std::string& text) {
    return ::access(path.c_str(), F_OK) != 0 || Write(path, text);
  }
  // The mount of cgroup v1's memory hierarchy; else a cgroup2 mount whose
  // root offers the memory controller to cgroups below it.
  std::string FindMemoryMount() {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line, v2;
    while (std::getline(mounts, line)) {
      std::istringstream fields(line);
      std::vector<std::string> field;
      for (std::string f; fields >> f;) field.push_back(f);
      std::size_t dash = 0;
      while (dash < field.size() && field[dash] != "-") ++dash;
      if (field.size() < 5 || dash + 3 >= field.size() || field[4].find('\\') != std::string::npos) continue;
      const std::string& type = field[dash + 1];
      if (type == "cgroup" && ("," + field[dash + 3] + ",").find(",memory,") != std::string::npos) return field[4];
      if (type == "cgroup2" && v2.empty()) {
        std::ifstream controllers(field[4] + "/cgroup.controllers");
        std::string controller;
        while (controllers >> controller)
          if (controller == "memory" && Write(field[4] + "/cgroup.subtree_control", "+memory")) v2 = field[4];
      }
    }
    v2_ = !v2.empty();
    return v2;
  }

  bool v2_ = false;
  std::string outer_, leaf_, why_;
};

}  // namespace testsupport
