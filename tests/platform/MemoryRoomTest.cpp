// The memory the program may take: the limits of the memory cgroups on the
// process's path, read from cgroup files laid out in a folder of the test's
// own as the system lays them out (v1's memory hierarchy, v2, both), found
// from the texts of /proc/self/cgroup and /proc/self/mountinfo.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/Memory.h"
#include "platform/process/detail/MemoryRoom.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

using platform::detail::CgroupMemoryLimits;
using platform::detail::CgroupMemoryRoom;

// Shifts by 20 bits, so MiB(60) is 60 × 1,048,576 = 62,914,560 bytes.
constexpr std::uint64_t MiB(std::uint64_t n) { return n << 20; }
// A cgroup file holds one decimal number and a newline, so Bytes(MiB(10)) gives "10485760\n";
// Bytes(0) is the "none" that most cases use as a use of nothing.
std::string Bytes(std::uint64_t n) { return std::to_string(n) + "\n"; }

// What the files of a cgroup folder hold; these two stand for a folder
// and a pipe where the file should be.
const std::string kFolder = "(a folder)", kPipe = "(a pipe)";
// v1 writes "no limit" as the largest multiple of its page size below 2^63.
const std::string kV1None = "9223372036854771712\n";

// Mount lines as the system writes them: v1's memory hierarchy at its usual
// place, and v2 alone (a tag before the "-") or beside v1 (hybrid).
const std::string kV1Mount = "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// A v1 hierarchy that carries cpu, not memory. In the hybrid case that has only this line and a
// cgroup2 mount, the expected room comes from the cgroup2 files, so a v1 line without "memory" in
// its last options must not be taken as memory's.
const std::string kOtherV1Mount = "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
// The optional tag "shared:4" stands between the mount options and the "-". The mount's root is
// "/", so every cgroup path resolves to this mount point plus that path.
const std::string kV2Mount =
    "29 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// v2 mounted beside v1 at .../unified. With v1's memory line present, the v1 files give the room
// (60 − 4 = 56 MiB), and the cgroup.procs file here holds no limit.
const std::string kHybridV2Mount = "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// A line for a disk, not a cgroup. It is passed over beside cgroup mounts; alone, in "no cgroup
// mounted", it leaves the room unknown (nullopt).
const std::string kDiskMount = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

using Files = std::vector<std::pair<std::string, std::string>>;  // under the folder standing for "/"

// Takes `a` by value and appends `b` in order, so one case can chain the files of several folders
// in one expression.
Files operator+(Files a, const Files& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The files of one cgroup folder: v1's memory limit and use (with its
// ancestors' word on counting them where given), v2's limits and use.
const std::string kV1 = "/sys/fs/cgroup/memory", kV2 = "/sys/fs/cgroup";
// memory.use_hierarchy is written only when it is given. In the nested v1 cases, "1\n" makes the
// ancestor count (min(500 − 5, 300 − 280) = 20 MiB), while "0\n" leaves it out (495 MiB).
Files V1(const std::string& folder, const std::string& limit, const std::string& usage,
         const std::string& hierarchy = "") {
  Files files = {{folder + "/memory.limit_in_bytes", limit}, {folder + "/memory.usage_in_bytes", usage}};
  if (!hierarchy.empty()) files.push_back({folder + "/memory.use_hierarchy", hierarchy});
  return files;
}
// v1's memory-plus-swap pair, which is checked beside memory alone. With memory at 100 − 20 = 80
// MiB and memsw at 100 − 90 = 10 MiB, the case expects 10 MiB.
Files V1Swap(const std::string& folder, const std::string& limit, const std::string& usage) {
  return {{folder + "/memory.memsw.limit_in_bytes", limit}, {folder + "/memory.memsw.usage_in_bytes", usage}};
}
// `high` defaults to "max\n", meaning no high limit. When it is given, the lower of max and high
// minus current is the room: min(100, 50) − 20 = 30 MiB.
Files V2(const std::string& folder, const std::string& max, const std::string& current,
         const std::string& high = "max\n") {
  return {{folder + "/memory.max", max}, {folder + "/memory.high", high}, {folder + "/memory.current", current}};
}

// A cgroup's memory.stat, its inactive file cache under v1's or v2's key
// among the lines a kernel writes.
Files Stat(const std::string& folder, const std::string& lines) { return {{folder + "/memory.stat", lines}}; }
// One "key value\n" line in the form memory.stat uses. Values are bytes, e.g. StatLine("anon",
// MiB(15)).
std::string StatLine(const std::string& key, std::uint64_t bytes) { return key + " " + std::to_string(bytes) + "\n"; }

// One layout with its expected answer. `cgroups` is the text of /proc/self/cgroup, `mountInfo`
// that of /proc/self/mountinfo, and `files` are paths under the temporary root.
struct Case {
  const char* what;
  std::string cgroups, mountInfo;
  Files files;
  // nullopt where no limit could be found or read; 0 where use is above the limit (50 − 60 leaves
  // nothing, not a wrapped number).
  std::optional<std::uint64_t> room;
  std::uint64_t ownKept = 0;  // the program's own freed blocks kept, which the cgroup lists as file cache
};

// Worked figures the cases expect. v2 file cache: min(60, 58) − 55 = 3, plus active 5 + inactive
// 30 = 35, gives 38 MiB. Dirty, writeback and mapped pages come off the cache: 40 − 5 − 2 − 8 =
// 25, and 10 + 25 = 35. v2's "file" less shmem caps the cache: 12 − 2 = 10, and 10 + 10 = 20. v1's
// total_cache of 0 caps it to nothing: 200 − 196 = 4.
std::vector<Case> Cases() {
  // Shared texts: mb60 is a 60 MiB limit, and none ("0\n") is a use of nothing.
  const std::string mb60 = Bytes(MiB(60)), none = Bytes(0);
  // More traces. Kept blocks come off the cache: 10 + (40 − 5) − 25 = 20, while 64 kept against 23
  // of cache leaves the cache at 0 and the room at 10. Cache past use stops at the whole limit: 50
  // + 20 is capped at 60. In a container whose mount root is /docker/abc, the mount point's own
  // files are the process's: 60 − 25 = 35.
  return {
      {"v1: the own cgroup's limit less its use",
       "4:memory:/app\n1:cpu:/\n0::/\n",
       kDiskMount + kOtherV1Mount + kV1Mount,
       V1(kV1 + "/app", mb60, Bytes(MiB(10))) + V1Swap(kV1 + "/app", kV1None, Bytes(MiB(10))) +
           V1(kV1, kV1None, Bytes(MiB(9000))),
       MiB(50)},
      {"v1: memory and swap together hold tighter than memory alone",
       "4:memory:/app\n",
       kV1Mount,
       V1(kV1 + "/app", Bytes(MiB(100)), Bytes(MiB(20))) + V1Swap(kV1 + "/app", Bytes(MiB(100)), Bytes(MiB(90))),
       MiB(10)},
      {"v1 nested: the tightest ancestor wins",
       "4:memory:/session/app\n",
       kV1Mount,
       V1(kV1 + "/session/app", Bytes(MiB(500)), Bytes(MiB(5))) +
           V1(kV1 + "/session", Bytes(MiB(300)), Bytes(MiB(280)), "1\n"),
       MiB(20)},
      {"v1 nested: an ancestor that does not count its descendants",
       "4:memory:/session/app\n",
       kV1Mount,
       V1(kV1 + "/session/app", Bytes(MiB(500)), Bytes(MiB(5))) +
           V1(kV1 + "/session", Bytes(MiB(300)), Bytes(MiB(280)), "0\n"),
       MiB(495)},
      {"v1's largest number is no limit", "4:memory:/app\n", kV1Mount, V1(kV1 + "/app", kV1None, Bytes(MiB(10))),
       std::nullopt},
      {"v2: memory.max less memory.current",
       "0::/user.slice/app.scope\n",
       kDiskMount + kV2Mount,
       V2(kV2 + "/user.slice/app.scope", mb60, Bytes(MiB(10))),
       MiB(50)},
      {"v2: memory.high below memory.max",
       "0::/app.scope\n",
       kV2Mount,
       V2(kV2 + "/app.scope", Bytes(MiB(100)), Bytes(MiB(20)), Bytes(MiB(50))),
       MiB(30)},
      {"v2 nested: the tightest ancestor wins, the root's missing files are none",
       "0::/user.slice/app.scope\n",
       kV2Mount,
       V2(kV2 + "/user.slice/app.scope", mb60, Bytes(MiB(5))) + V2(kV2 + "/user.slice", Bytes(MiB(40)), Bytes(MiB(30))),
       MiB(10)},
      {"v2: max everywhere is no limit", "0::/app.scope\n", kV2Mount, V2(kV2 + "/app.scope", "max\n", Bytes(MiB(20))),
       std::nullopt},
      {"a use above the limit leaves no room", "0::/app.scope\n", kV2Mount,
       V2(kV2 + "/app.scope", Bytes(MiB(50)), Bytes(MiB(60))), 0},
      {"a cgroup path and a mount point with spaces",
       "0::/user.slice/my app.scope\n",
       "29 23 0:26 / /sys/fs/cgroup\\040v2 rw shared:4 - cgroup2 cgroup2 rw\n",
       V2("/sys/fs/cgroup v2/user.slice/my app.scope", mb60, Bytes(MiB(20))),
       MiB(40)},
      {"a mount showing only the own cgroup, as in a container",
       "4:memory:/docker/abc\n",
       "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro,nosuid master:9 - cgroup cgroup rw,memory\n",
       V1(kV1, mb60, Bytes(MiB(25))) + V1(kV1 + "/docker/abc", Bytes(MiB(1)), none),
       MiB(35)},
      {"of two mounts, the one showing the ancestors too",
       "0::/outer/inner\n",
       "30 23 0:26 /outer/inner /mnt/own rw - cgroup2 cgroup2 rw\n" + kV2Mount,
       V2(kV2 + "/outer/inner", mb60, Bytes(MiB(20))) + V2(kV2 + "/outer", Bytes(MiB(30)), Bytes(MiB(20))),
       MiB(10)},
      {"a mount showing another subtree shows nothing of the process's",
       "4:memory:/docker/abc\n",
       "35 31 0:32 /docker/other /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
       "36 31 0:32 /docker/ab /mnt/ab rw - cgroup cgroup rw,memory\n",
       V1(kV1, mb60, Bytes(MiB(25))) + V1("/mnt/abc", mb60, Bytes(MiB(25))),
       std::nullopt},
      {"hybrid: v1's memory hierarchy beside a cgroup2 without the controller",
       "9:name=systemd:/\n4:memory:/process_api/7ac1\n0::/\n",
       kV1Mount + kHybridV2Mount,
       V1(kV1 + "/process_api/7ac1", mb60, Bytes(MiB(4))) +
           V1(kV1 + "/process_api", kV1None, Bytes(MiB(4000)), "1\n") +
           Files{{"/sys/fs/cgroup/unified/cgroup.procs", "1\n"}},
       MiB(56)},
      {"hybrid: the controller on the cgroup2 side",
       "4:cpu,cpuacct:/\n0::/app.scope\n",
       kOtherV1Mount + kHybridV2Mount,
       V2("/sys/fs/cgroup/unified/app.scope", mb60, Bytes(MiB(4))),
       MiB(56)},
      {"no cgroup mounted", "4:memory:/app\n0::/app\n", kDiskMount, {}, std::nullopt},
      {"a path leading out of the mount is none", "0::/app/../../etc\n", kV2Mount, V2(kV2, mb60, Bytes(MiB(4))),
       std::nullopt},
      {"files that cannot be read or are no number are no limit known there",
       "0::/a/b/c/d/e/f/g\n",
       kV2Mount,
       V2(kV2 + "/a/b/c/d/e/f/g", kFolder, none) + V2(kV2 + "/a/b/c/d/e/f", kPipe, none) +
           V2(kV2 + "/a/b/c/d/e", "-5\n", none) + V2(kV2 + "/a/b/c/d", "99999999999999999999999\n", none) +
           V2(kV2 + "/a/b/c", Bytes(MiB(10)), "12abc\n") + V2(kV2 + "/a/b", "\n", none) +
           V2(kV2 + "/a", Bytes(MiB(1)) + none, none) + V2(kV2, " 1048576\n", none),
       std::nullopt},
      {"v1: the file cache of the cgroup and those below it, active and inactive, is room too",
       "4:memory:/app\n",
       kV1Mount,
       V1(kV1 + "/app", mb60, Bytes(MiB(50))) + V1Swap(kV1 + "/app", kV1None, Bytes(MiB(50))) +
           Stat(kV1 + "/app", StatLine("cache", MiB(42)) + StatLine("inactive_file", MiB(1)) +
                                  StatLine("active_file", MiB(2)) + StatLine("total_cache", MiB(42)) +
                                  StatLine("total_inactive_file", MiB(30)) + StatLine("total_active_file", MiB(12))),
       MiB(52)},
      {"v2: the file cache is room too, under memory.max and memory.high alike",
       "0::/app.scope\n",
       kV2Mount,
       V2(kV2 + "/app.scope", mb60, Bytes(MiB(55)), Bytes(MiB(58))) +
           Stat(kV2 + "/app.scope", StatLine("anon", MiB(15)) + StatLine("file", MiB(40)) +
                                        StatLine("active_file", MiB(5)) + StatLine("inactive_file", MiB(30))),
       MiB(38)},
      {"v1: cache dirty, under writeback or mapped is no room",
       "4:memory:/app\n",
       kV1Mount,
       V1(kV1 + "/app", Bytes(MiB(100)), Bytes(MiB(90))) +
           Stat(kV1 + "/app", StatLine("total_active_file", MiB(10)) + StatLine("total_inactive_file", MiB(30)) +
                                  StatLine("dirty", MiB(40)) + StatLine("total_dirty", MiB(5)) +
                                  StatLine("total_writeback", MiB(2)) + StatLine("mapped_file", MiB(40)) +
                                  StatLine("total_mapped_file", MiB(8))),
       MiB(35)},
      {"v2: cache dirty, under writeback or mapped is no room",
       "0::/app.scope\n",
       kV2Mount,
       V2(kV2 + "/app.scope", Bytes(MiB(100)), Bytes(MiB(90))) +
           Stat(kV2 + "/app.scope", StatLine("active_file", MiB(10)) + StatLine("inactive_file", MiB(30)) +
                                        StatLine("file_dirty", MiB(5)) + StatLine("file_writeback", MiB(2)) +
                                        StatLine("file_mapped", MiB(8)) + StatLine("shmem", MiB(30))),
       MiB(35)},
      {"the program's own kept blocks, listed as cache, are no room",
       "0::/app.scope\n",
       kV2Mount,
       V2(kV2 + "/app.scope", Bytes(MiB(100)), Bytes(MiB(90))) +
           Stat(kV2 + "/app.scope", StatLine("active_file", MiB(10)) + StatLine("inactive_file", MiB(30)) +
                                        StatLine("file_mapped", MiB(5))),
       MiB(20), MiB(25)},
      {"kept blocks past the cache leave no cache, and take no more",
       "4:memory:/app\n",
       kV1Mount,
       V1(kV1 + "/app", Bytes(MiB(100)), Bytes(MiB(90))) +
           Stat(kV1 + "/app", StatLine("total_active_file", MiB(3)) + StatLine("total_inactive_file", MiB(20))),
       MiB(10), MiB(64)},
      {"v1: pages freed lazily and written again, still on the file lists, are no room: the files' pages alone are",
       "4:memory:/app\n",
       kV1Mount,
       V1(kV1 + "/app", Bytes(MiB(200)), Bytes(MiB(196))) +
           Stat(kV1 + "/app", StatLine("total_cache", 0) + StatLine("total_rss", MiB(196)) +
                                  StatLine("total_inactive_file", MiB(60)) + StatLine("total_active_file", 0)),
       MiB(4)},
      {"v2: the same, shared memory among the files' pages no room either",
       "0::/app.scope\n",
       kV2Mount,
       V2(kV2 + "/app.scope", Bytes(MiB(100)), Bytes(MiB(90))) +
           Stat(kV2 + "/app.scope", StatLine("file", MiB(12)) + StatLine("shmem", MiB(2)) +
                                        StatLine("active_file", MiB(10)) + StatLine("inactive_file", MiB(30))),
       MiB(20)},
      {"more cache than use counts no more than all of the limit",
       "0::/app.scope\n",
       kV2Mount,
       V2(kV2 + "/app.scope", mb60, Bytes(MiB(10))) + Stat(kV2 + "/app.scope", StatLine("inactive_file", MiB(20))),
       MiB(60)},
      {"a memory.stat without a sound cache line counts no cache",
       "0::/a/b/c\n",
       kV2Mount,
       V2(kV2 + "/a/b/c", mb60, Bytes(MiB(20))) + Stat(kV2 + "/a/b/c", "inactive_file -5\ninactive_filex 1\n") +
           V2(kV2 + "/a/b", Bytes(MiB(70)), Bytes(MiB(20))) + Stat(kV2 + "/a/b", kFolder) +
           V2(kV2 + "/a", Bytes(MiB(80)), Bytes(MiB(20))) + Stat(kV2 + "/a", "inactive_file 99999999999999999999\n"),
       MiB(40)},
      {"memory.stat's key is matched whole, never as a part of another key or another's part",
       "0::/app.scope\n",
       kV2Mount,
       V2(kV2 + "/app.scope", mb60, Bytes(MiB(20))) +
           Stat(kV2 + "/app.scope", StatLine("inactive_file", MiB(10)) + StatLine("inactive_file_x", MiB(3)) +
                                        "inactive_filex" + std::to_string(MiB(6)) + "\n" +
                                        StatLine("total_inactive_file", MiB(30)) + StatLine("inactive", MiB(5))),
       MiB(50)},
      {"a sound limit counts beside garbage",
       "0::/a/b\n",
       kV2Mount,
       V2(kV2 + "/a/b", "0x10\n", none) + V2(kV2 + "/a", Bytes(MiB(70)), Bytes(MiB(20))),
       MiB(50)},
  };
}

// Paths are appended to the temporary root after their parents are made. kFolder becomes a
// directory and kPipe a FIFO in place of the file, each a file that cannot be read as text; every
// other text is written as it stands.
void LayOut(const std::string& root, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, text] : files) {
    const std::string at = root + path;
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    // ASSERT_EQ in this void helper returns from LayOut alone, so a failed mkfifo still fails the
    // test while the files left unwritten show up as a wrong room.
    if (text == kFolder)
      std::filesystem::create_directory(at);
    else if (text == kPipe)
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    else
      testsupport::WriteText(at, text);
  }
}

// Each case gets a fresh temporary root that stands for "/". Cgroup and mountinfo texts are given
// directly, so nothing here depends on the machine's own cgroups.
TEST(MemoryRoom, TheTightestLimitOnTheProcesssPathIsTheRoomAndWhatCannotBeReadIsNone) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir root;
    LayOut(root.Path(), c.files);
    // The limits are found first from the texts and files under the root, then turned into one
    // room, less the case's kept blocks.
    EXPECT_EQ(CgroupMemoryRoom(CgroupMemoryLimits(c.cgroups, c.mountInfo, root.Path()), c.ownKept), c.room);
  }
}

// The machine's available memory, checked as every number read is.
TEST(MemoryRoom, TheMachinesAvailableMemoryIsReadWhereItIsSound) {
  // MemAvailable is in kB and is multiplied by 1024. Also refused: 2^54 kB, which is 2^64 bytes
  // and past uint64; a unit other than kB; a negative number; a key with a prefix; and a file
  // without the line. A last line with no newline is still read ("7 kB").
  const struct {
    const char* meminfo;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       32768000 kB\nMemFree:         1000 kB\nMemAvailable:   21245724 kB\nBuffers: 1 kB\n",
       std::uint64_t{21245724} * 1024},
      {"MemAvailable: 7 kB", 7 * 1024},
      {"MemTotal:       32768000 kB\nMemFree:         1000 kB\n", std::nullopt},
      {"MemAvailable:   18014398509481984 kB\n", std::nullopt},  // past 64 bits in bytes
      {"MemAvailable:   99999999999999999999999 kB\n", std::nullopt},
      {"MemAvailable:   -5 kB\n", std::nullopt},
      {"MemAvailable:   12 MB\n", std::nullopt},
      {"XMemAvailable:   12 kB\n", std::nullopt},
  };
  // Each meminfo text goes to the parser alone; the trace shows which text failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meminfo);
    EXPECT_EQ(platform::detail::MemAvailableIn(c.meminfo), c.bytes);
  }
}

// The machine's MemAvailable, read now.
std::optional<std::uint64_t> MachineAvailable() {
  // Read to its end: the system gives /proc's files no size.
  std::ifstream in("/proc/meminfo");
  // Streaming the whole buffer reads until end of file rather than trusting a size, which /proc
  // reports as zero.
  std::ostringstream text;
  text << in.rdbuf();
  return platform::detail::MemAvailableIn(text.str());
}

// Without a cgroup limit, the room is the machine's MemAvailable less the
// large blocks the program keeps freed (256 MiB here): the system lists
// their pages among what it has available, but the program reuses them
// itself, so they are no room for anything else.
TEST(MemoryRoom, TheMachinesRoomCountsTheProgramsOwnKeptBlocksOut) {
  // Under a sanitizer, its own allocator's kept memory would move MemAvailable by amounts this
  // test does not control.
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's allocator keeps blocks of its own";
  const std::optional<std::uint64_t> before = MachineAvailable(), room = platform::AvailableMemory();
  if (!before || !room) GTEST_SKIP() << "the machine does not tell its available memory";
  // A room more than 64 MiB below the machine's MemAvailable means a cgroup limit decided it. This
  // test only checks the machine's figure, so it stops there.
  if (*room + MiB(64) < *before) GTEST_SKIP() << "a cgroup limits this process's memory";
  // Eight blocks of 32 MiB make the 256 MiB that the checks below add back.
  constexpr std::size_t kBlock = std::size_t{32} << 20, kBlocks = 8;
  // The bound equals exactly what is freed, so every block is kept; the check on
  // KeptLargeBlockBytes confirms it.
  platform::KeepFreedLargeBlocks(kBlock * kBlocks);
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < kBlocks; ++i) {
    auto* block = static_cast<volatile char*>(platform::AllocateLargeBlock(kBlock));
    ASSERT_NE(block, nullptr);
    // One byte written per 4 KiB page makes each page resident, so the kept blocks really occupy
    // memory the system counts.
    for (std::size_t at = 0; at < kBlock; at += 4096) block[at] = 1;
    blocks.push_back(const_cast<char*>(block));
  }
  for (void* block : blocks) platform::FreeLargeBlock(block, kBlock);
  ASSERT_EQ(platform::KeptLargeBlockBytes(), kBlock * kBlocks);
  // The machine's figure is read just before and just after the room, bracketing it against other
  // processes' drift.
  const std::optional<std::uint64_t> first = MachineAvailable(), kept = platform::AvailableMemory(),
                                     last = MachineAvailable();
  // The kept blocks are given back before any ASSERT, so a failure below does not leave 256 MiB
  // held for later tests.
  platform::KeepFreedLargeBlocks(0);
  ASSERT_TRUE(first && kept && last);
  // The machine's figure moves with every other process meanwhile: a
  // margin, far below what is kept.
  const std::uint64_t margin = MiB(32), low = std::min(*first, *last), high = std::max(*first, *last);
  EXPECT_GE(*kept + MiB(256) + margin, low);
  EXPECT_LE(*kept + MiB(256), high + margin);
}

}  // namespace
