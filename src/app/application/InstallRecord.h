#pragma once
// The install record: a small INI file that says where Pennet's data folder
// (its library, manual and art) lies and when it was installed. The build
// writes one beside the program in the build folder, `cmake --install` one
// into the installed data folder (share/pennet beside the program's bin),
// so a program that finds none was copied away from its installation.
//
//   [INSTALL]
//   InstDir=/usr/local/share/pennet
//   InstDate=2024-05-01T10:00:00
#include <optional>
#include <string>

namespace app {

inline constexpr const char* kInstallRecordName = "pennet-install.ini";
inline constexpr const char* kInstallSection = "INSTALL";

struct InstallRecord {
  std::string folder;  // InstDir
  std::string date;    // InstDate
};

// The record beside the program in `programFolder`, else the one in the
// installed data folder seen from there; no value when neither is there or
// the one found names no folder.
std::optional<InstallRecord> ReadInstallRecord(const std::string& programFolder);

// Writes a record (tests and tools; the build writes its own).
bool WriteInstallRecord(const std::string& programFolder, const InstallRecord& record);

}  // namespace app
