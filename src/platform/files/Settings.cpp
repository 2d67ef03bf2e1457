#include "platform/files/Settings.h"

#include <QByteArray>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <fcntl.h>
#include <sys/file.h>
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

#include "platform/files/File.h"
#include "platform/files/Paths.h"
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

void ReportToStderr(const std::string& reason) { std::fprintf(stderr, "%s\n", reason.c_str()); }

// A settings file larger than this is no one's settings: it is not read
// back for a write (the write fails and says so).
constexpr std::int64_t kSettingsFileLimit = std::int64_t{64} << 20;

// Two copies of the program write one settings file in turn: each holds a
// lock on its folder while it reads, merges and replaces the file. One that
// another process holds too long is not waited for past a few seconds (the
// write then goes on: the file is replaced whole either way).
class SettingsFolderLock {
 public:
  explicit SettingsFolderLock(const std::string& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    for (int tries = 0; fd_ >= 0 && tries < 400; ++tries) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SettingsFolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  SettingsFolderLock(const SettingsFolderLock&) = delete;
  SettingsFolderLock& operator=(const SettingsFolderLock&) = delete;

 private:
  int fd_;
};

struct RemovedAtEnd {
  const std::string& path;
  ~RemovedAtEnd() { ::unlink(path.c_str()); }
};

}  // namespace

struct Settings::Impl {
  // Makes a QSettings on the calling thread: the writer makes its own, so
  // that Qt's automatic sync never runs on the owner's thread.
  std::function<std::unique_ptr<QSettings>()> open;
  QString fileName;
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
  std::function<void(const std::string&)> report = ReportToStderr;
  std::function<void()> beforeWrite;
  std::thread writer;

  // The file, when it is something other than a regular file: QSettings
  // would wait on a FIFO for good. Such a file is neither read nor written.
  QString refused;

  Impl(const QString& path, std::function<std::unique_ptr<QSettings>()> make) : open(std::move(make)) {
    if (const std::string kind = NonRegularKind(path.toStdString()); !kind.empty()) {
      fileName = path;
      refused = QString::fromStdString(kind);
      return;
    }
    const std::unique_ptr<QSettings> settings = open();
    fileName = settings->fileName();
    for (const QString& key : settings->allKeys()) values.insert(key, settings->value(key));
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
    std::string why;
    const bool ok = batch.empty() || Write(batch, why);
    // The failure is told before the write counts as done: whoever waits
    // for it finds it reported.
    if (!ok) {
      std::function<void(const std::string&)> tell;
      {
        const std::lock_guard lock(mutex);
        tell = report;
      }
      tell("The settings could not be written to " + fileName.toStdString() +
           (!refused.isEmpty() ? " (it is " + refused.toStdString() + ", not a regular file)."
            : why.empty()      ? std::string(".")
                               : " (" + why + ")."));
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
  // writes) by a QSettings of its own on a copy in the save's work folder
  // beside the file (or, where none can be reached, in the program's own
  // folder), so the write needs no folder but the settings' own; the
  // merged bytes then replace the file the way every file the user has is
  // replaced (SaveFileSafely: no link of someone else's followed, nothing
  // half written). A file that could not be read whole (a format error)
  // is still written. A missing folder is made for the user alone, never
  // the home folder: a HOME that names no folder keeps no settings.
  bool Write(const std::vector<SettingChange>& batch, std::string& why) const {
    const std::string path = fileName.toStdString();
    if (!refused.isEmpty() || !NonRegularKind(path).empty()) return false;
    if (const std::string folder = FolderOf(path); !folder.empty() && !MakeFoldersPrivately(folder)) {
      why = "its folder " + folder + " is missing and is not made";
      return false;
    }
    const SettingsFolderLock lock(FolderOf(path));
    std::string bytes;
    if (FileExists(path) && !ReadWholeFile(path, bytes, kSettingsFileLimit)) return false;
    return SaveFileSafely(path, [&](SaveTemporary& temporary) {
      return Merge(temporary.MakeWorkFolder(), batch, bytes) && WriteAllTo(temporary.Descriptor(), bytes);
    });
  }

  // Merges the changes into the bytes through a copy in the folder.
  static bool Merge(const std::string& folder, const std::vector<SettingChange>& batch, std::string& bytes) {
    std::string copy;
    if (folder.empty() ? !MakeTempFile("settings", copy, ".ini") : (copy = JoinPath(folder, "settings.ini")).empty())
      return false;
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

// The user's file as QSettings places it (its per-user folder, the
// organisation's folder, the application's name).
static QString UserSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
         ToQString(kSettingsOrganisation) + QLatin1Char('/') + ToQString(kSettingsApplication) +
         QStringLiteral(".ini");
}

Settings::Settings()
    : impl_(std::make_unique<Impl>(UserSettingsPath(), [] {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           ToQString(kSettingsOrganisation), ToQString(kSettingsApplication));
      })) {}

Settings::Settings(const std::string& iniPath)
    : impl_(std::make_unique<Impl>(QString::fromStdString(iniPath), [path = QString::fromStdString(iniPath)] {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
      })) {}

Settings::~Settings() = default;

std::string Settings::FilePath() const { return impl_->fileName.toStdString(); }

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

void Settings::SetFailureReport(std::function<void(const std::string& reason)> report) {
  const std::lock_guard lock(impl_->mutex);
  impl_->report = report ? std::move(report) : ReportToStderr;
}

void Settings::SetBeforeWrite(std::function<void()> hook) {
  const std::lock_guard lock(impl_->mutex);
  impl_->beforeWrite = std::move(hook);
}

}  // namespace platform
