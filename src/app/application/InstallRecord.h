#pragma once
// The install record: a small INI file that says that Pennet is installed,
// and when. It lies in the data folder (the library, manual and art): the
// build writes one into the build folder beside the program, `cmake
// --install` one into the installed data folder (share/pennet beside the
// program's bin), so a program that finds none was copied away from its
// installation. The data folder is the one the record is found in: the
// InstDir it names is where it was written, which a build folder copied or
// moved elsewhere has left behind.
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
  std::string folder;  // the data folder: the one the record lies in
  std::string date;    // InstDate
};

// The record beside the program in `programFolder`, else the one in the
// installed data folder seen from there; no value when neither is there or
// the one found names no folder (InstDir). Its folder is the one it was
// found in, whatever InstDir names.
std::optional<InstallRecord> ReadInstallRecord(const std::string& programFolder);

// Writes a record naming `record.folder` as InstDir (tests and tools; the
// build writes its own).
bool WriteInstallRecord(const std::string& programFolder, const InstallRecord& record);

}  // namespace app
