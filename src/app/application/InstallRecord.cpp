#include "app/application/InstallRecord.h"

#include <filesystem>

#include "platform/files/Settings.h"

namespace app {
namespace {

std::string RecordPath(const std::string& programFolder) {
  return (std::filesystem::path(programFolder) / kInstallRecordName).string();
}

}  // namespace

std::optional<InstallRecord> ReadInstallRecord(const std::string& programFolder) {
  std::string folder = programFolder;
  std::error_code error;
  if (!std::filesystem::is_regular_file(RecordPath(folder), error)) {
    folder = (std::filesystem::path(programFolder) / PENNET_DATA_FROM_PROGRAM).lexically_normal().string();
    if (!std::filesystem::is_regular_file(RecordPath(folder), error)) return std::nullopt;
  }
  const platform::Settings record(RecordPath(folder));
  if (record.GetString(kInstallSection, "InstDir").empty()) return std::nullopt;
  // A folder copied or moved keeps the record of its first place: the data
  // used is its own, the one beside the record.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return InstallRecord{folder, record.GetString(kInstallSection, "InstDate")};
}

bool WriteInstallRecord(const std::string& programFolder, const InstallRecord& record) {
  platform::Settings file(RecordPath(programFolder));
  file.SetString(kInstallSection, "InstDir", record.folder);
  file.SetString(kInstallSection, "InstDate", record.date);
  return file.Sync();
}

}  // namespace app
