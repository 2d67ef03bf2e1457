#include "platform/files/Settings.h"

#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"
#include "platform/files/RuntimeFolder.h"
#include "platform/files/TempFiles.h"
#include "platform/files/UserFolders.h"
#include "platform/process/detail/QtApplication.h"

namespace platform {
namespace {

using detail::ToQString;

// Sections and keys form the QSettings key "section/key", with the slashes
// QSettings itself would drop or merge gone, so that the values kept here
// answer as QSettings would.
QString KeyOf(std::string_view section, std::string_view key) {
  const QString joined = ToQString(section) + QLatin1Char('/') + ToQString(key);
  return joined.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// One change as it was made: replayed in order on the writer's QSettings,
// which merges it with what the file holds then (another instance's writes).
struct SettingChange {
  QString key;
  QVariant value;
  bool remove = false;
};

void ReportToStderr(const SettingsTrouble& trouble) {
  std::fprintf(stderr, "The settings were not written to %s (%d, %d).\n", trouble.path.c_str(),
               static_cast<int>(trouble.kind), static_cast<int>(trouble.doubt));
}

// A settings file larger than this is no one's settings: it is not read
// back for a write (the write fails and says so).
constexpr std::int64_t kSettingsFileLimit = std::int64_t{64} << 20;

constexpr auto kLockPoll = std::chrono::milliseconds(10);

// Two copies of the program write one settings file in turn: each holds a
// lock while it reads, merges and replaces the file. The lock is a file
// only the user can open (the user's, 0600) in the private runtime folder,
// else in the own place under the cache home, named after the settings
// folder; never the settings folder itself, which others may open and
// lock when it is open to them. One that is not the user's alone is not
// used, and none is waited for past kSettingsLockWait (the write then goes
// on: the file is replaced whole either way). Its holder removes it while
// it holds it, so nothing stays behind: a lock taken on a file no longer
// at the name is let go and taken again.
class SettingsLock {
 public:
  SettingsLock(const std::string& place, const struct stat& folder) {
    WalkResult walked;
    if (place.empty() || !(place_ = OpenSafePlace(place, walked)).IsOpen()) return;
    name_ = "pennet-settings-" + std::to_string(folder.st_dev) + "-" + std::to_string(folder.st_ino) + ".lock";
    const auto giveUp = std::chrono::steady_clock::now() + kSettingsLockWait;
    while (std::chrono::steady_clock::now() < giveUp) {
      Descriptor fd(::openat(place_.Get(), name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
      struct stat status {};
      if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
          status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return;
      if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        if (StillAtIn(fd.Get(), place_.Get(), name_)) {
          held_ = std::move(fd);
          return;
        }
        continue;
      }
      if (errno != EWOULDBLOCK) return;
      std::this_thread::sleep_for(kLockPoll);
    }
  }
  ~SettingsLock() {
    if (held_.IsOpen() && StillAtIn(held_.Get(), place_.Get(), name_)) ::unlinkat(place_.Get(), name_.c_str(), 0);
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  Descriptor place_;
  std::string name_;
  Descriptor held_;
};

// Where the settings' locks lie: the private runtime folder, else the own
// place under the cache home, made (where it may be) when first needed, as
// a save's journal makes it.
struct LockPlace {
  std::string runtime;
  std::string Get() const { return runtime.empty() ? OwnCachePlace(true) : runtime; }
};

struct RemovedAtEnd {
  const std::string& path;
  ~RemovedAtEnd() { ::unlink(path.c_str()); }
};

}  // namespace

struct Settings::Impl {
  std::string fileName;
  // The folder the file lies in; for the user's settings, their own place
  // under the configuration home, walked to and checked before each use.
  OwnPlace folder;
  bool ownPlace = false;
  SettingsTrouble notKept;  // the user's settings kept in memory for the run, and why
  LockPlace lockPlace;
  QMap<QString, QVariant> values;  // what the owner reads
  std::vector<SettingChange> pending;  // made by the owner, not yet handed over

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SettingChange> handed;  // handed over, not yet taken by the writer
  std::vector<SettingChange> retry;   // a failed write's, tried again first
  std::uint64_t requested = 0, done = 0;
  bool retryWaiting = false;  // a failed write's changes wait for the next write
  bool failedSinceSync = false;
  bool stopping = false;
  std::function<void(const SettingsTrouble&)> report = ReportToStderr;
  std::function<void()> beforeWrite;
  std::thread writer;

  // The file, when it is something other than a regular file: QSettings
  // would wait on a FIFO for good. Such a file is neither read nor written.
  bool notAFile = false;

  Impl(std::string path, OwnPlace place, bool own)
      : fileName(std::move(path)), folder(std::move(place)), ownPlace(own), lockPlace{ExistingPrivateRuntimeFolder(::geteuid())} {
    if (own && folder.folder.empty()) {
      notKept = {SettingsTrouble::Kind::kNoConfigHome, FolderDoubt::kNone, {}};
      return;
    }
    // Made when missing, where it may be made; one that is not the user's
    // own is neither read nor written for the whole run.
    if (std::string at; own)
      if (const FolderDoubt doubt = MakeOwnPlace(folder, &at); doubt != FolderDoubt::kNone) {
        notKept = {SettingsTrouble::Kind::kFolder, doubt, at};
        return;
      }
    if (!NonRegularKind(fileName).empty()) {
      notAFile = true;
      return;
    }
    const QSettings settings(ToQString(fileName), QSettings::IniFormat);
    for (const QString& key : settings.allKeys()) values.insert(key, settings.value(key));
  }

  void Set(const QString& key, QVariant value) {
    values.insert(key, value);
    pending.push_back({key, std::move(value), false});
  }

  // As QSettings::remove: the key and every key below it.
  void RemoveKey(const QString& key) {
    const QString below = key + QLatin1Char('/');
    for (auto it = values.begin(); it != values.end();)
      it = key.isEmpty() || it.key() == key || it.key().startsWith(below) ? values.erase(it) : std::next(it);
    pending.push_back({key, {}, true});
  }

  // Hands the pending changes over; `always` asks for a write even without
  // any (a failed write's changes are tried again). Answers whether a write
  // was asked for.
  bool HandOver(bool always) {
    std::unique_lock lock(mutex);
    if (notKept.kind != SettingsTrouble::Kind::kNone) {
      // Kept in memory: nothing to write, and nothing written.
      pending.clear();
      failedSinceSync = true;
      return false;
    }
    if (pending.empty() && !(always && retryWaiting)) return false;
    for (SettingChange& change : pending) handed.push_back(std::move(change));
    pending.clear();
    ++requested;
    if (!writer.joinable()) {
      try {
        writer = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        // No thread to be had: this write waits on the caller.
        lock.unlock();
        RunOnce();
        return true;
      }
    }
    changed.notify_all();
    return true;
  }

  void Wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return done == requested; });
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return stopping || done < requested; });
      if (done == requested) return;
      lock.unlock();
      RunOnce();
      lock.lock();
    }
  }

  // One write of everything handed over so far, after the changes of a
  // failed write.
  void RunOnce() {
    std::vector<SettingChange> batch;
    std::function<void()> before;
    std::uint64_t upTo = 0;
    {
      const std::lock_guard lock(mutex);
      batch = std::move(retry);
      retry.clear();
      for (SettingChange& change : handed) batch.push_back(std::move(change));
      handed.clear();
      upTo = requested;
      before = beforeWrite;
    }
    if (before) before();
    SettingsTrouble trouble;
    const bool ok = batch.empty() || Write(batch, trouble);
    // The failure is told before the write counts as done: whoever waits
    // for it finds it reported.
    if (!ok) {
      std::function<void(const SettingsTrouble&)> tell;
      {
        const std::lock_guard lock(mutex);
        tell = report;
      }
      tell(trouble);
    }
    {
      const std::lock_guard lock(mutex);
      if (!ok) {
        retry = std::move(batch);
        failedSinceSync = true;
      }
      retryWaiting = !ok;
      done = upTo;
    }
    changed.notify_all();
  }

  // The changes are merged with what the file holds now (another copy's
  // writes) by a QSettings of its own on a copy in the process's own
  // folder (or, where it has none, in the settings' folder when that is the
  // user's alone); the merged bytes then replace the file the way every file the user has is
  // replaced (SaveFileSafely: no link of someone else's followed, nothing
  // half written), in the folder that was checked. A file that could not
  // be read whole (a format error) is still written. A missing folder is
  // made for the user alone (OpenOwnPlace), never the home folder: a HOME
  // that names no folder keeps no settings.
  bool Write(const std::vector<SettingChange>& batch, SettingsTrouble& trouble) const {
    if (notAFile || !NonRegularKind(fileName).empty()) {
      trouble = {SettingsTrouble::Kind::kNotAFile, FolderDoubt::kNone, fileName};
      return false;
    }
    Descriptor held;
    std::string at;
    SaveOptions options;
    if (!folder.folder.empty()) {
      const FolderDoubt doubt = ownPlace || !IsDirectory(folder.folder) ? OpenOwnPlace(folder, held, &at)
                                                                         : FolderDoubt::kNone;
      if (doubt != FolderDoubt::kNone) {
        trouble = {SettingsTrouble::Kind::kFolder, doubt, at};
        return false;
      }
      // The file is replaced in the very folder that was checked.
      if (ownPlace) options.folderSince = StampOfOpenFolder(held.Get());
    }
    struct stat status {};
    const bool located = held.IsOpen() ? ::fstat(held.Get(), &status) == 0
                                       : ::stat(folder.folder.empty() ? "." : folder.folder.c_str(), &status) == 0;
    const SettingsLock lock(located ? lockPlace.Get() : std::string(), status);
    std::string bytes;
    const bool written = (!FileExists(fileName) || ReadWholeFile(fileName, bytes, kSettingsFileLimit)) &&
                         SaveFileSafely(
                             fileName,
                             [&](SaveTemporary& temporary) {
                               return Merge(batch, bytes, located && OnlyUserCanUse(status, ::geteuid()),
                                            folder.folder) &&
                                      WriteAllTo(temporary, bytes);
                             },
                             nullptr, options);
    if (!written) trouble = {SettingsTrouble::Kind::kWriteFailed, FolderDoubt::kNone, fileName};
    return written;
  }

  // Merges the changes into the bytes through a copy in the process's own
  // folder, else (where it has none) in the settings' folder when that is
  // the user's alone (`folderIsHers`): nothing there is anyone else's to see or
  // swap.
  static bool Merge(const std::vector<SettingChange>& batch, std::string& bytes, bool folderIsHers,
                    const std::string& folderPath) {
    std::string copy;
    if (!MakeTempFile("settings", copy, ".ini") && !(folderIsHers && MakeCopyIn(folderPath, copy))) return false;
    const RemovedAtEnd removeCopy{copy};
    if (!WriteFileSafely(copy, bytes, nullptr, SaveKind::kWorkingCopy)) return false;
    {
      QSettings settings(ToQString(copy), QSettings::IniFormat);
      for (const SettingChange& change : batch) {
        if (change.remove)
          settings.remove(change.key);
        else
          settings.setValue(change.key, change.value);
      }
      settings.sync();
      if (settings.status() == QSettings::AccessError) return false;
    }
    return ReadWholeFile(copy, bytes, kSettingsFileLimit);
  }

  static bool MakeCopyIn(const std::string& folderPath, std::string& copy) {
    WalkResult walked;
    const std::string path = folderPath.empty() ? "." : folderPath;
    const Descriptor at = OpenFolderSafely(path, walked);
    if (!at.IsOpen()) return false;
    const std::string name = MakeUnderUniqueName(".settings-", ".ini", [&at](const std::string& candidate) {
      const Descriptor made(
          ::openat(at.Get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      return made.IsOpen();
    });
    if (name.empty()) return false;
    copy = JoinPath(path, name);
    return true;
  }

  ~Impl() {
    HandOver(true);
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (writer.joinable()) writer.join();
  }
};

// The user's file: the organisation's folder in their configuration home,
// the application's name.
Settings::Settings()
    : impl_([] {
        const OwnPlace folder = UserPlace(BaseFolder::kConfig, kSettingsOrganisation);
        const std::string file =
            folder.folder.empty() ? std::string() : JoinPath(folder.folder, std::string(kSettingsApplication) + ".ini");
        return std::make_unique<Impl>(file, folder, true);
      }()) {}

Settings::Settings(const std::string& iniPath)
    : impl_(std::make_unique<Impl>(iniPath, OwnPlace{FolderOf(iniPath), {}}, false)) {}

Settings::~Settings() = default;

std::string Settings::FilePath() const { return impl_->fileName; }

SettingsTrouble Settings::NotKept() const { return impl_->notKept; }

int Settings::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  QVariant value = impl_->values.value(KeyOf(section, key));
  bool ok = false;
  int result = value.toInt(&ok);
  return ok ? result : defaultValue;
}

void Settings::SetInt(std::string_view section, std::string_view key, int value) {
  impl_->Set(KeyOf(section, key), value);
}

std::string Settings::GetString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  QVariant value = impl_->values.value(KeyOf(section, key));
  if (!value.isValid() || value.typeId() == QMetaType::QByteArray) return std::string(defaultValue);
  // An unquoted comma in a hand-edited file makes the INI reader split the
  // text into a list; put it back together.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", ")).toStdString();
  return value.toString().toStdString();
}

void Settings::SetString(std::string_view section, std::string_view key, std::string_view value) {
  impl_->Set(KeyOf(section, key), ToQString(value));
}

bool Settings::GetBinary(std::string_view section, std::string_view key, std::vector<std::uint8_t>& out) const {
  QVariant value = impl_->values.value(KeyOf(section, key));
  if (value.typeId() != QMetaType::QByteArray) return false;
  QByteArray bytes = value.toByteArray();
  out.assign(bytes.begin(), bytes.end());
  return true;
}

void Settings::SetBinary(std::string_view section, std::string_view key, const std::vector<std::uint8_t>& value) {
  QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
  impl_->Set(KeyOf(section, key), bytes);
}

bool Settings::Contains(std::string_view section, std::string_view key) const {
  return impl_->values.contains(KeyOf(section, key));
}

void Settings::Remove(std::string_view section, std::string_view key) {
  impl_->RemoveKey(key.empty() ? KeyOf(section, {}) : KeyOf(section, key));
}

bool Settings::Sync() {
  impl_->HandOver(true);
  impl_->Wait();
  const std::lock_guard lock(impl_->mutex);
  return !std::exchange(impl_->failedSinceSync, false);
}

void Settings::SyncLater() { impl_->HandOver(false); }

void Settings::WaitForWrites() { impl_->Wait(); }

void Settings::SetFailureReport(std::function<void(const SettingsTrouble& trouble)> report) {
  const std::lock_guard lock(impl_->mutex);
  impl_->report = report ? std::move(report) : ReportToStderr;
}

void Settings::SetBeforeWrite(std::function<void()> hook) {
  const std::lock_guard lock(impl_->mutex);
  impl_->beforeWrite = std::move(hook);
}

}  // namespace platform
