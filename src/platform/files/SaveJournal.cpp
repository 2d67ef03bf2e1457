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
#include <optional>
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
// A save records its temporary and the names it tried: a record longer
// than this is no save's.
constexpr std::size_t kRecordLimit = std::size_t{64} << 10;
// A record without its fields that no save holds: its save was killed
// while making it (or is about to lock it). It goes once this old.
constexpr time_t kUnfinishedRecordSeconds = 600;
// A record whose folder cannot be reached (a disk not mounted, a share not
// up), or at whose names something of the user's stays that may yet prove
// its save's, is kept for a later sweep, until it is this old (a month:
// a disk used once a few weeks is still swept).
constexpr time_t kKeptRecordSeconds = time_t{30} * 24 * 3600;
// Records made before they held the folder's own stamp compare with the
// time the save began, less the coarsest step a file system keeps times
// in (FAT's two seconds).
constexpr time_t kCoarsestTimeStep = 2;
// The fields after the path that are no names (a save's temporaries'
// names begin with "."). "@made:" holds what tells the temporary apart:
// "INODE/SECONDS.NANOSECONDS/GENERATION", "-" for what the file system
// gave not; "@file:" (its inode number alone) is an older copy's.
// "@token:" holds, in hexadecimal, what a temporary named from the start
// begins with while it is written (detail::SaveToken); older records have
// none.
constexpr std::string_view kOwnerField = "@owner:", kClockField = "@clock:", kFileField = "@file:",
                           kMadeField = "@made:", kTokenField = "@token:";
constexpr std::string_view kHexDigits = "0123456789abcdef";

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
  std::optional<uid_t> owner;  // the folder's; not in older records
  timespec began{};
  std::optional<timespec> folderClock;
  std::string path;
  std::vector<std::string> names;
  std::vector<FileIdentity> files;  // what tells the temporaries apart; an older record's only their inodes
  std::optional<detail::SaveToken> token;  // what its named temporary begins with; not in older records

  // Whether the open folder's stamp is the recorded folder's: its inode,
  // birth time and owner. A disk mounted again, or a share, may come back
  // with another device number; a save's sweep finds only the records of
  // its own device (RecordPrefix). Where no birth time told the folder
  // apart, its inode number may not either: a FUSE mount (fusefat) numbers
  // its folders anew each time it is mounted, in the order they are looked
  // up. There the folder the recorded path leads to, walked as the save
  // walked, is the one while its owner is; each file the sweep removes
  // there proves itself the save's.
  bool IsFolder(FolderStamp now) const {
    now.device = folder.device;
    if (!owner) now.owner = folder.owner;
    if (!TellsApart(folder.born) && !TellsApart(now.born)) now.inode = folder.inode;
    return now == folder;
  }
  static bool TellsApart(const timespec& born) { return born.tv_sec != 0 || born.tv_nsec != 0; }
  // What the save made in the folder is stamped no earlier than this.
  timespec MadeSince() const {
    if (folderClock) return *folderClock;
    return {began.tv_sec - kCoarsestTimeStep, began.tv_nsec};
  }
};

// A stamp "SECONDS.NANOSECONDS".
bool ReadStamp(std::string_view text, timespec& out) {
  const std::size_t dot = text.find('.');
  return dot != std::string_view::npos && ReadNumber(text.substr(0, dot), out.tv_sec) &&
         ReadNumber(text.substr(dot + 1), out.tv_nsec) && out.tv_nsec >= 0 && out.tv_nsec < 1000000000;
}

std::string StampText(const timespec& stamp) {
  return std::to_string(stamp.tv_sec) + "." + std::to_string(stamp.tv_nsec);
}

std::string IdentityText(const FileIdentity& identity) {
  return std::to_string(identity.inode) + "/" + (identity.born ? StampText(*identity.born) : "-") + "/" +
         (identity.generation ? std::to_string(*identity.generation) : "-");
}

// "INODE/BORN/GENERATION", as IdentityText writes it.
bool ReadIdentity(std::string_view text, FileIdentity& out) {
  const std::size_t first = text.find('/'), second = text.find('/', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  const std::string_view born = text.substr(first + 1, second - first - 1), generation = text.substr(second + 1);
  if (!ReadNumber(text.substr(0, first), out.inode)) return false;
  if (born != "-" && !ReadStamp(born, out.born.emplace())) return false;
  if (generation != "-" && !ReadNumber(generation, out.generation.emplace())) return false;
  return true;
}

std::string TokenText(const detail::SaveToken& token) {
  std::string text;
  for (const unsigned char byte : token) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0xF];
  }
  return text;
}

// The token as TokenText writes it.
bool ReadToken(std::string_view text, detail::SaveToken& out) {
  if (text.size() != 2 * out.size()) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t high = kHexDigits.find(text[2 * i]), low = kHexDigits.find(text[2 * i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return false;
    out[i] = static_cast<unsigned char>((high << 4) | low);
  }
  return true;
}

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
  for (std::size_t i = 5; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    uid_t owner = 0;
    timespec clock{};
    FileIdentity identity;
    detail::SaveToken token{};
    if (field.starts_with(kMadeField) && ReadIdentity(field.substr(kMadeField.size()), identity)) {
      out.files.push_back(identity);
    } else if (field.starts_with(kFileField) && ReadNumber(field.substr(kFileField.size()), identity.inode)) {
      out.files.push_back(identity);
    } else if (field.starts_with(kOwnerField) && ReadNumber(field.substr(kOwnerField.size()), owner)) {
      out.owner = owner;
      out.folder.owner = owner;
    } else if (field.starts_with(kClockField) && ReadStamp(field.substr(kClockField.size()), clock)) {
      out.folderClock = clock;
    } else if (field.starts_with(kTokenField) && ReadToken(field.substr(kTokenField.size()), token)) {
      out.token = token;
    } else {
      out.names.emplace_back(field);
    }
  }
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
// goes once nothing of the user's lies at its names. A record just being
// made (no fields yet) stays a while; one whose folder is not reached now
// (another at its path, or none), or at whose names something of the
// user's stays, is kept for a later sweep.
void SweepRecord(int journalFd, const std::string& recordName, int folderFd) {
  const Descriptor record(::openat(journalFd, recordName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!record.IsOpen() || ::fstat(record.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ::flock(record.Get(), LOCK_EX | LOCK_NB) != 0 || !StillAtIn(record.Get(), journalFd, recordName))
    return;
  const time_t now = FileClockNow().tv_sec;
  std::string bytes;
  Recorded recorded;
  if (!ReadRecord(record.Get(), bytes) || !ParseRecord(recordName, bytes, recorded)) {
    if (status.st_mtim.tv_sec + kUnfinishedRecordSeconds < now) ::unlinkat(journalFd, recordName.c_str(), 0);
    return;
  }
  if (status.st_mtim.tv_sec + kKeptRecordSeconds < now) {
    ::unlinkat(journalFd, recordName.c_str(), 0);
    return;
  }
  Descriptor walked;
  if (folderFd < 0) {
    // Walked to as the save walked to it.
    WalkResult walk;
    walked = OpenFolderSafely(recorded.path, walk);
    folderFd = walked.Get();
  }
  const std::optional<FolderStamp> stamp = folderFd >= 0 ? StampOfOpenFolder(folderFd) : std::nullopt;
  if (!stamp || !recorded.IsFolder(*stamp)) return;
  bool left = false;
  for (const std::string& name : recorded.names)
    if (!detail::RemoveKilledTemporary(folderFd, name, recorded.MadeSince(), recorded.files, recorded.token) &&
        detail::UsersOwnLiesAt(folderFd, name))
      left = true;
  if (!left) ::unlinkat(journalFd, recordName.c_str(), 0);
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
  AppendField(bytes, std::string(kOwnerField) + std::to_string(folder.owner));
  if (!WriteAllTo(record_.Get(), bytes)) {
    ::unlinkat(journal_.Get(), name_.c_str(), 0);
    record_.Reset();
    name_.clear();
  }
}

SaveRecord::~SaveRecord() {
  if (record_.IsOpen() && StillAtIn(record_.Get(), journal_.Get(), name_))
    ::unlinkat(journal_.Get(), name_.c_str(), 0);
}

void SaveRecord::Note(const std::string& name) {
  if (!record_.IsOpen()) return;
  std::string field;
  AppendField(field, name);
  WriteAllTo(record_.Get(), field);
}

void SaveRecord::NoteFile(const FileIdentity& identity) {
  if (!record_.IsOpen()) return;
  std::string field;
  AppendField(field, std::string(kMadeField) + IdentityText(identity));
  WriteAllTo(record_.Get(), field);
}

void SaveRecord::NoteToken(const SaveToken& token) {
  if (!record_.IsOpen()) return;
  std::string field;
  AppendField(field, std::string(kTokenField) + TokenText(token));
  WriteAllTo(record_.Get(), field);
}

void SaveRecord::NoteFolderClock(const timespec& stamp) {
  if (!record_.IsOpen()) return;
  std::string field;
  AppendField(field, std::string(kClockField) + StampText(stamp));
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
