#pragma once
// The process's resident memory now and its peak since the last
// ResetPeakMemory, in MB, as the kernel counts them; its minor page faults
// and processor time so far.
#include <sys/resource.h>

#include <ctime>
#include <fstream>
#include <string>

namespace pagebench {

inline double StatusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;  // kB
  return 0.0;
}
inline double ResidentMegabytes() { return StatusMegabytes("VmRSS"); }
inline double PeakMegabytes() { return StatusMegabytes("VmHWM"); }
inline void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Minor page faults: first touches of pages the system maps (and zeroes)
// on demand.
inline long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}
// Processor time the kernel spent for the process so far (every thread),
// in ms: among it, the zeroing of pages first touched.
inline double KernelMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) * 1e-3;
}
// Processor time of every thread of the process so far, in ms: less moved
// than the time by other programs on a loaded machine.
inline double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

}  // namespace pagebench
