#pragma once
// For the programs that time the engine beside a library (OpenMesh,
// OpenSubdiv, meshoptimizer): both sides get the same memory.
//
// The engine asks for huge pages behind its large blocks and prefaults
// them; the libraries take plain malloc memory, whose 4 KiB first-touch
// faults cost far more than the fill itself. So such a program starts
// itself again with glibc's allocator asked for huge pages too
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1) and turns the engine's prefaulting
// off: in a "fresh" reading each side pays the first touch of its new pages
// the same way. A "written" reading (KeepFreedMemory) runs both in memory
// they wrote in an earlier round: the work without the kernel's share. The
// element pools keep no freed block written until then (they give back
// their pages as the heap does), and all of them from then on.
// Include in one file per program.
#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "engine/mesh/ElementPool.h"
#include "platform/process/Memory.h"

namespace bench {

constexpr const char* kHugePageMalloc = "glibc.malloc.hugetlb=1";

// 1 when the allocator got the setting (the program started itself again),
// for the benchmarks' counters: a reading without it is not a fair one.
inline double SameAllocatorSettings() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables != nullptr && std::string(tunables).find(kHugePageMalloc) != std::string::npos ? 1 : 0;
}

// From here on, memory freed stays with the heap instead of going back to
// the system, and large blocks come from the heap too: the next round of
// either side writes pages an earlier one wrote. For the last benchmarks of
// a program (it stays so for the rest of the process).
inline void KeepFreedMemory() {
  ::mallopt(M_MMAP_MAX, 0);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  engine::EngKeepFreedPoolBlocks(~std::size_t{0});
}

namespace same_memory_detail {

// Runs before main (glibc passes the arguments to constructors).
__attribute__((constructor)) inline void StartWithSameMemory(int, char** argv, char**) {
  platform::SetPrefaulting(false);
  engine::EngKeepFreedPoolBlocks(0);
  if (SameAllocatorSettings() != 0) return;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  std::string value = tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" : std::string();
  value += kHugePageMalloc;
  ::setenv("GLIBC_TUNABLES", value.c_str(), 1);
  // On failure the program goes on without; its counters say so.
  ::execv("/proc/self/exe", argv);
}

}  // namespace same_memory_detail
}  // namespace bench
