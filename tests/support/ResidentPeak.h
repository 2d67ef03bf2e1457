#pragma once
// The process's resident memory at its peak while some work runs, as the
// kernel counts it: every page anything maps (the codec's pictures and
// tables, ours, the allocator's), not only what our allocator counts.
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/process/Memory.h"

namespace testsupport {

// Whether the kernel's count is the program's: under AddressSanitizer freed
// blocks wait in its quarantine and every block has shadow memory beside it.
// And whether the blocks of large pictures given back are kept
// (platform/process/PixelBlocks.h): such builds take them from malloc and
// keep none.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentPeakIsTheProgramsOwn = false;
inline constexpr bool kPixelBlocksKept = false;
#else
inline constexpr bool kResidentPeakIsTheProgramsOwn = true;
inline constexpr bool kPixelBlocksKept = true;
#endif

// The process's resident memory in kB as the kernel counts it: now
// ("VmRSS"), or at its peak since the peak was last reset ("VmHWM").
inline long ResidentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// The rise of the kernel's peak from where it is made: freed memory is
// given back first and the peak started again from what is resident then.
class ResidentRise {
 public:
  ResidentRise() {
    platform::ReturnFreeMemory();
    std::ofstream("/proc/self/clear_refs") << "5";
    before_ = ResidentKb("VmRSS");
  }
  // Whether the kernel's peak started again from here (a test that relies
  // on it asserts it: an earlier peak would hide everything).
  bool Started() const { return ResidentKb("VmHWM") - before_ < 16 * 1024; }
  // The most resident at once since, above where it started, in bytes.
  std::int64_t Bytes() const { return std::int64_t{ResidentKb("VmHWM") - before_} * 1024; }

 private:
  long before_ = 0;
};

}  // namespace testsupport
