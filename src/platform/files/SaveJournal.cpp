// The user's own record of running document saves, and the removal of what
// killed saves left, found through their records: what the program made,
// never what others put in the folders it saves into.
#include "platform/files/detail/SaveJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/detail/SaveSweep.h"

namespace platform {
namespace {

constexpr const char* kJournalFolder = "saves";
constexpr std::string_view kRecordHead = "Pennet save records\n";
// A save records two temporaries and the names it tried: a record longer
// than this is no save's.
constexpr std::size_t kRecordLimit = std::size_t{64} << 10;
// A record without its fields that no save holds: its save was killed
// while making it (or is about to lock it). It goes once this old.
constexpr time_t kUnfinishedRecordSeconds = 600;

// The journal in the own place under the cache home (OwnCachePlace), made
// when `make` is set: a folder of the user's alone, reached only through
// folders no one else can rename into.
Descriptor OpenJournal(const std::string& place, bool make) {
  if (place.empty()) return {};
  WalkResult walked;
  const Descriptor placeFd = OpenSafePlace(place, walked);
  if (!placeFd.IsOpen()) return {};
  if (make && ::mkdirat(placeFd.Get(), kJournalFolder, 0700) != 0 && errno != EEXIST) return {};
  Descriptor journal(::openat(placeFd.Get(), kJournalFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!journal.IsOpen() || ::fstat(journal.Get(), &status) != 0 || !OnlyUserCanUse(status, ::geteuid())) return {};
  return journal;
}

// The names a record of a save into that folder begins with.
std::string RecordPrefix(const FolderStamp& folder) {
  return std::to_string(folder.device) + "-" + std::to_string(folder.inode) + "-";
}

template <class Number>
bool ReadNumber(std::string_view text, Number& out) {
  return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), out).ptr == text.data() + text.size();
}

// What a record says.
struct Recorded {
  FolderStamp folder;
  timespec began{};
  std::string path;
  std::vector<std::string> names;
};

void AppendField(std::string& bytes, std::string_view field) {
  bytes += field;
  bytes += '\0';
}

// The record's bytes, its name giving the folder's device and inode; false
// for one whose fields are not all there.
bool ParseRecord(const std::string& recordName, std::string_view bytes, Recorded& out) {
  std::vector<std::string_view> parts;
  for (std::size_t dash = 0, at = 0; parts.size() < 2; at = dash + 1) {
    dash = recordName.find('-', at);
    if (dash == std::string::npos) return false;
    parts.push_back(std::string_view(recordName).substr(at, dash - at));
  }
  if (!ReadNumber(parts[0], out.folder.device) || !ReadNumber(parts[1], out.folder.inode)) return false;
  if (!bytes.starts_with(kRecordHead)) return false;
  bytes.remove_prefix(kRecordHead.size());
  std::vector<std::string_view> fields;
  for (std::size_t end; (end = bytes.find('\0')) != std::string_view::npos; bytes.remove_prefix(end + 1))
    fields.push_back(bytes.substr(0, end));
  if (fields.size() < 5 || !ReadNumber(fields[0], out.folder.born.tv_sec) ||
      !ReadNumber(fields[1], out.folder.born.tv_nsec) || !ReadNumber(fields[2], out.began.tv_sec) ||
      !ReadNumber(fields[3], out.began.tv_nsec) || !fields[4].starts_with('/'))
    return false;
  out.path = fields[4];
  for (std::size_t i = 5; i < fields.size(); ++i) out.names.emplace_back(fields[i]);
  return true;
}

// The record's whole content, up to the bound.
bool ReadRecord(int fd, std::string& bytes) {
  bytes.resize(kRecordLimit);
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return true;
}

// One record of the journal: when no save holds it, the temporaries it
// names go from its folder (`folderFd`, already open, or walked to by its
// path when -1) while that is still the folder recorded, and the record
// goes. A record just being made (no fields yet) stays a while.
void SweepRecord(int journalFd, const std::string& recordName, int folderFd) {
  const Descriptor record(::openat(journalFd, recordName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!record.IsOpen() || ::fstat(record.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ::flock(record.Get(), LOCK_EX | LOCK_NB) != 0 || !StillAtIn(record.Get(), journalFd, recordName))
    return;
  std::string bytes;
  Recorded recorded;
  if (!ReadRecord(record.Get(), bytes) || !ParseRecord(recordName, bytes, recorded)) {
    if (status.st_mtim.tv_sec + kUnfinishedRecordSeconds < FileClockNow().tv_sec)
      ::unlinkat(journalFd, recordName.c_str(), 0);
    return;
  }
  Descriptor walked;
  if (folderFd < 0) {
    // Walked to as the save walked to it; another folder at that path now
    // (the recorded one removed, perhaps its inode given again) is left.
    WalkResult walk;
    walked = OpenFolderSafely(recorded.path, walk);
    folderFd = walked.Get();
  }
  if (folderFd >= 0) {
    if (const std::optional<FolderStamp> now = StampOfOpenFolder(folderFd); now && *now == recorded.folder)
      for (const std::string& name : recorded.names) detail::RemoveKilledTemporary(folderFd, name, recorded.began);
  }
  ::unlinkat(journalFd, recordName.c_str(), 0);
}

}  // namespace

namespace detail {

SaveRecord::SaveRecord(const FolderStamp& folder, const std::string& folderPath)
    : folder_(folder), journal_(OpenJournal(OwnCachePlace(true), true)) {
  if (!journal_.IsOpen() || !folderPath.starts_with('/')) return;
  name_ = MakeUnderUniqueName(RecordPrefix(folder), "", [this](const std::string& name) {
    record_.Reset(::openat(journal_.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC,
                           0600));
    return record_.IsOpen();
  });
  // Held before its fields are written: a sweep that finds it without
  // them leaves it (and holds it only for that moment).
  if (name_.empty() || ::flock(record_.Get(), LOCK_EX) != 0) {
    if (!name_.empty()) ::unlinkat(journal_.Get(), name_.c_str(), 0);
    record_.Reset();
    name_.clear();
    return;
  }
  const timespec began = FileClockNow();
  std::string bytes(kRecordHead);
  AppendField(bytes, std::to_string(folder.born.tv_sec));
  AppendField(bytes, std::to_string(folder.born.tv_nsec));
  AppendField(bytes, std::to_string(began.tv_sec));
  AppendField(bytes, std::to_string(began.tv_nsec));
  AppendField(bytes, folderPath);
  if (!WriteAllTo(record_.Get(), bytes)) {
    ::unlinkat(journal_.Get(), name_.c_str(), 0);
    record_.Reset();
    name_.clear();
  }
}

SaveRecord::~SaveRecord() {
  if (record_.IsOpen() && StillAtIn(record_.Get(), journal_.Get(), name_)) ::unlinkat(journal_.Get(), name_.c_str(), 0);
}

void SaveRecord::Note(const std::string& name) {
  if (!record_.IsOpen()) return;
  std::string field;
  AppendField(field, name);
  WriteAllTo(record_.Get(), field);
}

void SaveRecord::RemoveKilledSavesInto(int folderFd) {
  if (!journal_.IsOpen()) return;
  const std::string prefix = RecordPrefix(folder_);
  for (const std::string& name : detail::NamesAt(journal_.Get()))
    if (name.starts_with(prefix) && name != name_) SweepRecord(journal_.Get(), name, folderFd);
}

}  // namespace detail

void RemoveKilledSaves() { RemoveKilledSaves(OwnCachePlace(false)); }

void RemoveKilledSaves(const std::string& ownCachePlace) {
  const Descriptor journal = OpenJournal(ownCachePlace, false);
  if (!journal.IsOpen()) return;
  for (const std::string& name : detail::NamesAt(journal.Get())) SweepRecord(journal.Get(), name, -1);
}

}  // namespace platform
