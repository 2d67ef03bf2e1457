// The memory the process may take: the least of what the machine has
// available and what each memory cgroup on the process's path still allows.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process/Memory.h"
#include "platform/process/detail/MemoryRoom.h"

namespace platform {
namespace detail {
namespace {

// A file of the system's, read from its start each time through a
// descriptor held open for it: a cgroup's or /proc's file then gives what
// it holds at that moment, without the cost of opening it again. Opened
// when first read, and again while it cannot be (a file missing now may
// come: a controller enabled later), at most once every kReopenAfter: a
// file missing for good (v2's limits at the hierarchy's root) then costs
// an ask no path walk. Never waits: a pipe or device named so reads as
// what it holds now, or not at all. What it reads whole it reads into a
// text of its own, reused: an ask takes nothing from the heap it is asked
// for, between the allocations of the work that asks.
class HeldFile {
 public:
  static constexpr std::chrono::milliseconds kReopenAfter{1000};

  explicit HeldFile(std::string path) : path_(std::move(path)) {}
  HeldFile(HeldFile&& other) noexcept
      : path_(std::move(other.path_)),
        fd_(std::exchange(other.fd_, -1)),
        reopenAt_(other.reopenAt_),
        text_(std::move(other.text_)) {}
  HeldFile& operator=(HeldFile&& other) noexcept {
    std::swap(path_, other.path_);
    std::swap(fd_, other.fd_);
    std::swap(reopenAt_, other.reopenAt_);
    std::swap(text_, other.text_);
    return *this;
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // The file's first bytes, at most `capacity`, or up to the first that
  // ends a line where `toLineEnd` (a cgroup's number: a read less); none
  // where it cannot be opened or read.
  std::optional<std::size_t> Read(char* buffer, std::size_t capacity, bool toLineEnd = false) {
    if (fd_ < 0 && !Open()) return std::nullopt;
    std::size_t filled = 0;
    while (filled < capacity) {
      const ssize_t got = ::pread(fd_, buffer + filled, capacity - filled, static_cast<off_t>(filled));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
      if (toLineEnd && buffer[filled - 1] == '\n') break;
    }
    return filled;
  }

  const std::string& Path() const { return path_; }

  // The whole file, up to about `most` bytes, valid until the next read;
  // none where it is longer or cannot be read.
  std::optional<std::string_view> ReadWhole(std::size_t most) {
    if (text_.size() < 4096) text_.resize(4096);
    for (;;) {
      const std::optional<std::size_t> read = Read(text_.data(), text_.size());
      if (!read) return std::nullopt;
      if (*read < text_.size()) return std::string_view(text_.data(), *read);
      if (text_.size() > most) return std::nullopt;
      text_.resize(text_.size() * 2);
    }
  }

 private:
  bool Open() {
    const auto now = std::chrono::steady_clock::now();
    if (now < reopenAt_) return false;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) reopenAt_ = now + kReopenAfter;
    return fd_ >= 0;
  }

  std::string path_;
  int fd_ = -1;
  std::chrono::steady_clock::time_point reopenAt_{};
  std::string text_;
};

// A whole decimal number without sign or spaces, within 64 bits.
std::optional<std::uint64_t> DecimalOf(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Limits from here up are no limits: v1 writes "none" as the largest
// multiple of its page size below 2^63, and no machine holds 2^62 bytes.
constexpr std::uint64_t kUnlimitedFrom = std::uint64_t{1} << 62;

// A cgroup file holding one number of bytes and a newline; "max" (v2's
// "none") reads as kUnlimitedFrom where `maxAllowed`.
std::optional<std::uint64_t> ReadCgroupNumber(HeldFile& file, bool maxAllowed) {
  char buffer[32];
  const std::optional<std::size_t> read = file.Read(buffer, sizeof buffer, true);
  if (!read || *read == sizeof buffer) return std::nullopt;
  std::string_view text(buffer, *read);
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (maxAllowed && text == "max") return kUnlimitedFrom;
  return DecimalOf(text);
}

// Calls `use` with each line of the text (the last without a newline too).
template <typename Use>
void ForEachLine(std::string_view text, Use&& use) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    use(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

bool ListHolds(std::string_view list, std::string_view item) {
  for (;;) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == item) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

// A mount point or root as mountinfo writes it: spaces, tabs, newlines and
// backslashes as three octal digits after a backslash.
std::string Unescaped(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
    if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// A cgroup path without its last '/' ("/" itself becomes ""), or none
// where it is no plain absolute path (a "." or ".." part would lead out of
// the mount).
std::optional<std::string_view> PlainPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  if (path.back() == '/') path.remove_suffix(1);
  for (std::string_view rest = path; !rest.empty();) {
    rest.remove_prefix(1);
    const std::string_view part = rest.substr(0, rest.find('/'));
    if (part == "." || part == "..") return std::nullopt;
    rest.remove_prefix(part.size());
  }
  return path;
}

// The memory controller of cgroup v1's hierarchy and of v2's.
enum Version { kV1, kV2, kVersions };

struct LimitFiles {
  const char* limit;
  const char* usage;
};
constexpr LimitFiles kV1Limits[] = {{"memory.limit_in_bytes", "memory.usage_in_bytes"},
                                    {"memory.memsw.limit_in_bytes", "memory.memsw.usage_in_bytes"}};
constexpr LimitFiles kV2Limits[] = {{"memory.max", "memory.current"}, {"memory.high", "memory.current"}};
// memory.stat's lines for the file cache of the cgroup and those below it
// (v1 counts its own alone under the keys without "total_"): the pages on
// the file lists, and of them those the system must write or unmap before
// it can take them back.
constexpr CacheKeys kCacheKeys[kVersions] = {
    {"total_active_file", "total_inactive_file", "total_dirty", "total_writeback", "total_mapped_file", "total_cache",
     "total_shmem"},
    {"active_file", "inactive_file", "file_dirty", "file_writeback", "file_mapped", "file", "shmem"}};

// Where a hierarchy is mounted: the cgroup the mount shows at its point.
struct Mount {
  std::string root, point;
};

}  // namespace

std::vector<CgroupMemoryLimit> CgroupMemoryLimits(std::string_view cgroups, std::string_view mountInfo,
                                                  std::string_view root) {
  // The process's cgroup in each: "hierarchy:controllers:path", the path
  // as it stands (spaces and colons too); v2's is hierarchy 0 without
  // controllers.
  std::optional<std::string_view> paths[kVersions];
  ForEachLine(cgroups, [&](std::string_view line) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::optional<std::string_view> path = PlainPath(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty())
      paths[kV2] = path;
    else if (ListHolds(controllers, "memory"))
      paths[kV1] = path;
  });
  // Of the mounts that show the cgroup, the one showing most above it: the
  // shortest root. Fields: id, parent, device, root, point, options, tags
  // ended by "-", then the type, the source and the file system's options.
  std::optional<Mount> mounts[kVersions];
  ForEachLine(mountInfo, [&](std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at <= line.size();) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      fields.push_back(line.substr(at, end - at));
      at = end + 1;
    }
    const auto dash = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
    if (fields.end() - dash < 4) return;
    const std::string_view type = dash[1];
    const int version = type == "cgroup2" ? kV2 : type == "cgroup" && ListHolds(dash[3], "memory") ? kV1 : -1;
    if (version < 0 || !paths[version]) return;
    const std::string mountRoot = Unescaped(fields[3]);
    const std::optional<std::string_view> shown = PlainPath(mountRoot);
    const std::string_view path = *paths[version];
    if (!shown || path.substr(0, shown->size()) != *shown || (path.size() > shown->size() && path[shown->size()] != '/'))
      return;
    if (!mounts[version] || shown->size() < mounts[version]->root.size())
      mounts[version] = Mount{std::string(*shown), Unescaped(fields[4])};
  });
  std::vector<CgroupMemoryLimit> limits;
  for (const int version : {kV1, kV2}) {
    if (!mounts[version]) continue;
    const Mount& mount = *mounts[version];
    std::string_view point = mount.point;
    if (!point.empty() && point.back() == '/') point.remove_suffix(1);
    const std::string base = std::string(root) + std::string(point);
    // From the process's own cgroup up to the mount's root.
    const std::string_view below = paths[version]->substr(mount.root.size());
    for (std::size_t end = below.size();;) {
      const std::string folder = base + std::string(below.substr(0, end)) + "/";
      const bool above = end < below.size();
      for (const LimitFiles& files : version == kV1 ? std::span(kV1Limits) : std::span(kV2Limits))
        limits.push_back({folder + files.limit, folder + files.usage,
                          version == kV1 && above ? folder + "memory.use_hierarchy" : std::string(),
                          folder + "memory.stat", kCacheKeys[version]});
      if (end == 0) break;
      const std::size_t slash = below.rfind('/', end - 1);
      end = slash == std::string_view::npos ? 0 : slash;
    }
  }
  return limits;
}

namespace {

// The files of a limit, held open from their first read.
struct HeldLimit {
  HeldFile limit, usage;
  std::optional<HeldFile> hierarchy;
  HeldFile stat;
  CacheKeys cache;
};

std::vector<HeldLimit> Held(const std::vector<CgroupMemoryLimit>& limits) {
  std::vector<HeldLimit> held;
  held.reserve(limits.size());
  for (const CgroupMemoryLimit& files : limits)
    held.push_back({HeldFile(files.limit), HeldFile(files.usage),
                    files.hierarchy.empty() ? std::nullopt : std::make_optional<HeldFile>(files.hierarchy),
                    HeldFile(files.stat), files.cache});
  return held;
}

std::uint64_t SaturatedSum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The file cache the system takes back before it refuses memory, from
// memory.stat: the pages on the file lists (active and inactive: both are
// taken back, the active once the inactive ones are gone) but those dirty,
// under writeback or mapped, and but the program's own freed blocks that it
// keeps for itself (`ownKept`), which the system lists there too. 0 where
// the file cannot be read or a line is not one number: nothing taken back
// is counted then.
std::uint64_t CleanCache(HeldFile& stat, const CacheKeys& keys, std::uint64_t ownKept) {
  constexpr std::size_t kMostStat = std::size_t{1} << 16;
  const std::optional<std::string_view> text = stat.ReadWhole(kMostStat);
  if (!text) return 0;
  const char* const names[] = {keys.active, keys.inactive, keys.dirty, keys.writeback, keys.mapped, keys.file, keys.shmem};
  std::optional<std::uint64_t> numbers[std::size(names)];
  bool sound = true;
  ForEachLine(*text, [&](std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return;
    const std::string_view key = line.substr(0, space);
    for (std::size_t i = 0; i < std::size(names); ++i) {
      if (key != names[i]) continue;
      numbers[i] = DecimalOf(line.substr(space + 1));
      sound = sound && numbers[i].has_value();
    }
  });
  // A line missing counts nothing (a kernel that keeps no count of dirty,
  // written back or mapped pages has none of them).
  if (!sound) return 0;
  std::uint64_t lists = SaturatedSum(numbers[0].value_or(0), numbers[1].value_or(0));
  lists = lists > ownKept ? lists - ownKept : 0;
  // The lists hold pages freed lazily too (MADV_FREE), and keep them there
  // after they are written again: where the kernel tells its files' pages,
  // those alone are cache.
  if (numbers[5]) {
    const std::uint64_t shmem = numbers[6].value_or(0);
    lists = std::min(lists, *numbers[5] > shmem ? *numbers[5] - shmem : 0);
  }
  std::uint64_t held = 0;
  for (std::size_t i = 2; i < 5; ++i) held = SaturatedSum(held, numbers[i].value_or(0));
  return lists > held ? lists - held : 0;
}

std::optional<std::uint64_t> RoomUnder(std::vector<HeldLimit>& limits, std::uint64_t ownKept) {
  std::optional<std::uint64_t> least;
  // A cgroup's limits follow one another, and share its memory.stat: read
  // once for them.
  const std::string* statRead = nullptr;
  std::uint64_t cache = 0;
  for (HeldLimit& files : limits) {
    const std::optional<std::uint64_t> limit = ReadCgroupNumber(files.limit, true);
    if (!limit || *limit >= kUnlimitedFrom) continue;
    if (files.hierarchy && ReadCgroupNumber(*files.hierarchy, false) != 1) continue;
    const std::optional<std::uint64_t> usage = ReadCgroupNumber(files.usage, false);
    if (!usage) continue;
    // Read only where a limit holds: a cgroup without one costs no more.
    if (statRead == nullptr || *statRead != files.stat.Path()) {
      cache = CleanCache(files.stat, files.cache, ownKept);
      statRead = &files.stat.Path();
    }
    const std::uint64_t held = *usage > cache ? *usage - cache : 0;
    const std::uint64_t room = held < *limit ? *limit - held : 0;
    least = std::min(least.value_or(room), room);
  }
  return least;
}

}  // namespace

std::optional<std::uint64_t> CgroupMemoryRoom(const std::vector<CgroupMemoryLimit>& limits, std::uint64_t ownKept) {
  std::vector<HeldLimit> held = Held(limits);
  return RoomUnder(held, ownKept);
}

std::optional<std::uint64_t> MemAvailableIn(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::optional<std::uint64_t> bytes;
  ForEachLine(meminfo, [&](std::string_view line) {
    if (bytes || line.substr(0, kKey.size()) != kKey) return;
    line.remove_prefix(kKey.size());
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    const std::size_t digits = std::min(line.find(' '), line.size());
    const std::optional<std::uint64_t> kib = DecimalOf(line.substr(0, digits));
    if (kib && line.substr(digits) == " kB" && *kib <= std::numeric_limits<std::uint64_t>::max() / 1024)
      bytes = *kib * 1024;
  });
  return bytes;
}

namespace {

constexpr std::size_t kMostCgroupText = std::size_t{1} << 16;
constexpr std::size_t kMostMountInfo = std::size_t{16} << 20;

// The files the process reads its room from: /proc/meminfo,
// /proc/self/cgroup and the limits of the cgroups it is in, found from the
// text of /proc/self/cgroup and found again when that text changes (the
// process was moved). A forked child starts afresh: its descriptors of
// /proc/self are its parent's. Never destroyed: asked for until the
// process ends.
struct OwnFiles {
  std::mutex mutex;
  pid_t pid = 0;
  HeldFile meminfo{"/proc/meminfo"}, cgroups{"/proc/self/cgroup"};
  std::string cgroupText;  // what `limits` were found from
  std::vector<HeldLimit> limits;

  // In a forked child, from the start.
  void FollowFork() {
    const pid_t now = ::getpid();
    if (pid == now) return;
    meminfo = HeldFile("/proc/meminfo");
    cgroups = HeldFile("/proc/self/cgroup");
    cgroupText.clear();
    limits.clear();
    pid = now;
  }

  std::optional<std::uint64_t> MachineAvailable() {
    // MemAvailable is the third line: one read of the first ones.
    char text[512];
    if (const std::optional<std::size_t> read = meminfo.Read(text, sizeof text))
      if (const std::optional<std::uint64_t> bytes = MemAvailableIn(std::string_view(text, *read))) return bytes;
    const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0 ||
        static_cast<std::uint64_t>(pages) > std::numeric_limits<std::uint64_t>::max() / static_cast<std::uint64_t>(pageSize))
      return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }

  std::optional<std::uint64_t> CgroupRoom(std::uint64_t ownKept) {
    const std::optional<std::string_view> text = cgroups.ReadWhole(kMostCgroupText);
    if (!text) return std::nullopt;
    if (*text != cgroupText) {
      HeldFile mountFile("/proc/self/mountinfo");
      const std::optional<std::string_view> mountInfo = mountFile.ReadWhole(kMostMountInfo);
      limits = Held(mountInfo ? CgroupMemoryLimits(*text, *mountInfo, "") : std::vector<CgroupMemoryLimit>());
      cgroupText = *text;
    }
    return RoomUnder(limits, ownKept);
  }
};

OwnFiles& Own() {
  static OwnFiles* const own = new OwnFiles;
  return *own;
}

}  // namespace
}  // namespace detail

std::optional<std::uint64_t> AvailableMemory() noexcept {
  std::optional<std::uint64_t> room;
  try {
    detail::OwnFiles& own = detail::Own();
    const std::lock_guard<std::mutex> lock(own.mutex);
    own.FollowFork();
    // The large blocks the program keeps freed are its own to reuse: the
    // system lists their pages as cache it may take back, but they are no
    // room for anything else.
    const std::uint64_t ownKept = KeptLargeBlockBytes();
    room = own.MachineAvailable();
    if (room) room = *room > ownKept ? *room - ownKept : 0;
    if (const std::optional<std::uint64_t> allowed = own.CgroupRoom(ownKept)) room = std::min(room.value_or(*allowed), *allowed);
  } catch (...) {
    // No memory left to find the limits with: what was read by then.
  }
  return room;
}

}  // namespace platform
