#pragma once
// The process's resident memory now and its peak since the last
// ResetPeakMemory, in MB, as the kernel counts them.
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

}  // namespace pagebench
