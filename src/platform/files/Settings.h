#pragma once
// The program's per-user settings: an INI file in the user's configuration
// folder ($XDG_CONFIG_HOME/Tamarik/Pennet.ini, normally ~/.config), read and
// written through sections of named values. Values missing or of the wrong
// kind read as the caller's default.
//
// That folder is one of the user's own, walked to and checked as the
// program's other own places are (OpenOwnPlace: made when missing, only
// where it may be). One that is not the user's own (another user's,
// one others may write or move away), a home folder that is missing, or
// no configuration folder at all: the settings are neither read nor
// written, and stay in memory for the run (NotKept says why).
//
// The values are read once, when the object is made, and kept in memory;
// changes reach the file on a writer thread of the object's own, so the
// window never waits for the disk (a settings file's write waits for the disk
// twice). One object is used from one thread; WaitForWrites from any.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/UserFolders.h"

namespace platform {

inline constexpr std::string_view kSettingsOrganisation = "Tamarik";
inline constexpr std::string_view kSettingsApplication = "Pennet";
inline constexpr std::string_view kPrefsSection = "Prefs";
// The longest a write waits for the lock another copy of the program holds
// on the same settings (a lock only the user's own processes can hold).
inline constexpr std::chrono::seconds kSettingsLockWait{4};

// Why the settings are not in their file, or why a write did not reach it.
struct SettingsTrouble {
  enum class Kind {
    kNone,
    kNoConfigHome,  // neither XDG_CONFIG_HOME nor HOME names a folder from the root
    kFolder,        // the folder (`path`) is no place for them: `doubt` says why
    kNotAFile,      // the file (`path`) is a FIFO, a socket, a folder or a device
    kWriteFailed,   // the file (`path`) could not be read back or written
  };
  Kind kind = Kind::kNone;
  FolderDoubt doubt = FolderDoubt::kNone;
  std::string path;
  bool operator==(const SettingsTrouble&) const = default;
};

class Settings {
 public:
  // The per-user settings file of the program.
  Settings();
  // An explicit INI file (tests, imports).
  explicit Settings(const std::string& iniPath);
  // Writes what is still pending and waits for the writer.
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  std::string FilePath() const;
  // Why the user's settings are kept in memory only, for the whole run
  // (kind kNone when they are kept in their file): asked once at start-up.
  SettingsTrouble NotKept() const;

  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
  void SetInt(std::string_view section, std::string_view key, int value);

  std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
  void SetString(std::string_view section, std::string_view key, std::string_view value);

  // A binary block (window layouts and similar); false, and `out` untouched,
  // when there is none.
  bool GetBinary(std::string_view section, std::string_view key, std::vector<std::uint8_t>& out) const;
  void SetBinary(std::string_view section, std::string_view key, const std::vector<std::uint8_t>& value);

  bool Contains(std::string_view section, std::string_view key) const;
  // Removes one value, or the whole section when `key` is empty.
  void Remove(std::string_view section, std::string_view key = {});

  // Writes pending changes to the file and waits until they are there (they
  // are also written when the object goes away). False when this write, or
  // one handed over by SyncLater since the last Sync, failed, and for
  // settings kept in memory only.
  bool Sync();
  // Hands the pending changes to the writer and returns at once. Changes
  // handed over while a write runs go to the file together in the next one,
  // the latest value of each winning. A write that fails is reported (see
  // SetFailureReport), kept, and tried again with the next write.
  void SyncLater();
  // Waits until everything handed over has been written or has failed.
  void WaitForWrites();

  // Receives the reason of each failed write, on the writer thread; the
  // default writes it to stderr. Settings kept in memory only (NotKept)
  // try no write, and report none.
  void SetFailureReport(std::function<void(const SettingsTrouble& trouble)> report);
  // Runs on the writer thread before each write (tests hold the writer here
  // to stand for a slow disk).
  void SetBeforeWrite(std::function<void()> hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
