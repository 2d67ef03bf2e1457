#pragma once
// How AvailableMemory reads the memory the process may take, from the
// texts of the system's files and the folder the cgroup file systems'
// mount points are found under: "" for the system's own; for tests, a
// folder laid out as the system's would be.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// The keys of memory.stat that tell a cgroup's file cache: the pages on
// the active and inactive file lists, and of them those dirty, under
// writeback and mapped; the pages of files (shared memory among them) and
// of shared memory, which the lists hold beside pages freed lazily.
struct CacheKeys {
  const char *active, *inactive, *dirty, *writeback, *mapped, *file, *shmem;
};

// One limit a cgroup sets on its processes' memory: the file of the limit
// and the file of the use it is held against. `hierarchy`, where not empty,
// is the file saying whether the limit counts its cgroup's descendants too
// (cgroup v1's memory.use_hierarchy: a limit above the process's own
// cgroup counts the process only where it reads 1). `stat` is the
// cgroup's memory.stat and `cache` its keys for the file cache (v1's
// "total_" keys, v2's own): the use counts the pages of files read, and
// the clean ones not mapped the system takes back before it refuses
// memory, so they are room too.
struct CgroupMemoryLimit {
  std::string limit, usage, hierarchy, stat;
  CacheKeys cache;
};

// The limits on the memory of the process whose /proc/self/cgroup and
// /proc/self/mountinfo read `cgroups` and `mountInfo`: of each cgroup on
// its path that a mount shows, its own and each above it up to the
// hierarchy's root or the mount's (a mount may show a subtree only). cgroup
// v2: memory.max and memory.high against memory.current; v1's memory
// hierarchy: memory.limit_in_bytes against memory.usage_in_bytes and
// memory.memsw.limit_in_bytes against memory.memsw.usage_in_bytes (memory
// and swap together).
std::vector<CgroupMemoryLimit> CgroupMemoryLimits(std::string_view cgroups, std::string_view mountInfo,
                                                  std::string_view root);

// What the limits still allow, read now: the least of each limit less its
// use but for the file cache the system takes back (its file lists but the
// pages dirty, under writeback or mapped, and but `ownKept`, the program's
// own freed blocks listed there: nothing where the rest has reached the
// limit). None where no limit is set ("max", or v1's largest number) or one
// of its files cannot be read as a number of bytes.
std::optional<std::uint64_t> CgroupMemoryRoom(const std::vector<CgroupMemoryLimit>& limits,
                                              std::uint64_t ownKept = 0);

// The machine's memory available without swapping, from the text of
// /proc/meminfo; none where it does not tell.
std::optional<std::uint64_t> MemAvailableIn(std::string_view meminfo);

// For tests: the memory the program may take from now on, in place of
// what AvailableMemory reads; 0 gives back the system's. The room every ask
// sees (HasRoomFor, TakeFromRoom, the picture gate).
void SetFreeMemorySeen(std::uint64_t bytes) noexcept;
// The memory the program may take as every ask sees it: what a test set,
// else AvailableMemory less what allocations below the asking size may take
// meanwhile without asking (kAskRoomFromBytes).
std::optional<std::uint64_t> FreeMemorySeen() noexcept;

// Writes every page of a fresh block (mapped, never written) at once, so
// that the room shows it: the system's hint, else a zero written into each
// page. Nothing while prefaulting is off (SetPrefaulting).
void WriteFreshPages(void* block, std::size_t bytes) noexcept;

}  // namespace platform::detail
