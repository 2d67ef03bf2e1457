#include <libdeflate.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "imaging/archive/ArcLayout.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"
#include "platform/process/Memory.h"

namespace imaging {
namespace {

std::atomic<std::int64_t> memberOutputLimit{kArcMemberOutputLimit};
std::atomic<std::int64_t> bytesExpanded{0};

using arc::Allowance;
using arc::CountExpanded;

// Reads exactly n bytes; false when the file ends first.
bool ReadExactly(platform::File& file, void* out, std::size_t n) { return file.Read(out, n) == n; }

// The CRC-32 of a member's stored bytes as read (at most 2 GiB).
std::uint32_t StoredBytesSum(const void* bytes, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), static_cast<const Bytef*>(bytes), static_cast<uInt>(n)));
}

// An existing target must be a plain file: writing through a link or over
// a folder could land outside the place meant.
bool TargetAcceptable(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return true;
  return S_ISREG(info.st_mode);
}

struct InflateStream {
  z_stream s{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&s);
  }
};

// Bytes whose new room is not cleared first: whoever asks for it fills it.
using PackedBytes = std::vector<std::uint8_t, platform::UninitializedAllocator<std::uint8_t>>;

// Expands the stream into `put` (bytes, count); answers the bytes written
// or a code.
template <class Put>
std::int64_t Inflate(const std::uint8_t* data, std::size_t length, std::int64_t limit, Put put) {
  if (length > UINT_MAX) return kArcCodecFailed;
  InflateStream stream;
  if (inflateInit(&stream.s) != Z_OK) return kArcCodecFailed;
  stream.open = true;
  stream.s.next_in = const_cast<Bytef*>(data);
  stream.s.avail_in = static_cast<uInt>(length);
  // Each piece is written over before it is read: no room is cleared.
  PackedBytes output(arc::kCoderBuffer);
  std::int64_t written = 0;
  for (;;) {
    stream.s.next_out = output.data();
    stream.s.avail_out = static_cast<uInt>(output.size());
    const int result = inflate(&stream.s, Z_NO_FLUSH);
    // Z_BUF_ERROR here means the input ran out before the end of the stream.
    if (result != Z_OK && result != Z_STREAM_END) return kArcCodecFailed;
    const std::size_t filled = output.size() - stream.s.avail_out;
    written += static_cast<std::int64_t>(filled);
    CountExpanded(static_cast<std::int64_t>(filled));
    if (written > limit) return kArcCodecFailed;
    put(output.data(), filled);
    if (result == Z_STREAM_END) break;
  }
  stream.open = false;
  if (inflateEnd(&stream.s) != Z_OK) return kArcCodecFailed;
  return written;
}

std::int64_t Inflate(platform::File& file, const std::uint8_t* data, std::size_t length, std::int64_t limit) {
  return Inflate(data, length, limit, [&](const std::uint8_t* bytes, std::size_t n) { file.Write(bytes, n); });
}

// The least room a member is first inflated into.
constexpr std::size_t kLeastInflateRoom = 65536;

// One try of libdeflate into `out`, resized to `room` (not cleared first:
// the decoder writes what is read). Answers the bytes written, or a code,
// kArcCodecFailed also when the room was too small (`*tooSmall` set).
template <class Bytes>
std::int64_t DecodeInto(libdeflate_decompressor* decoder, const std::uint8_t* data, std::size_t length,
                        std::size_t room, Bytes& out, bool* tooSmall) {
  // Grown from empty: bytes `out` held are not copied over.
  if (room > out.capacity()) out.clear();
  out.resize(room);
  std::size_t written = 0;
  const libdeflate_result result = libdeflate_zlib_decompress(decoder, data, length, out.data(), room, &written);
  CountExpanded(static_cast<std::int64_t>(result == LIBDEFLATE_SUCCESS ? written : room));
  *tooSmall = result == LIBDEFLATE_INSUFFICIENT_SPACE;
  if (result != LIBDEFLATE_SUCCESS) return kArcCodecFailed;
  out.resize(written);
  return static_cast<std::int64_t>(written);
}

// Expands one whole zlib stream into `out` (its size becomes the bytes
// written), never past `bound`. libdeflate decodes a whole buffer about
// twice as fast as zlib's inflate, straight into place, but cannot stop and
// go on. The first try has room for four times the packed bytes (scenes
// expand about three times) or the room `out` has already, or, with
// `expected` (0 or more: what the member was counted to before,
// ArcPackage::ExpandedSize), that; a stream that needs more is expanded
// once more, into room for the whole bound. Neither room is cleared first:
// only the pages the stream reaches are touched, and a stream of zeros past
// the bound is expanded to it once, not once for each doubling of a room.
//
// A std::string clears the room it grows by, touching every page of it:
// its first try has room for bytes that hardly deflate (the pictures and
// thumbnails read into one, compressed already); a stream that needs more
// is counted through a small window first (stopping past the bound) and
// expanded into room of its exact size. The string never holds more than
// the member, beside the packed bytes; such a member costs one expansion
// more.
template <class Bytes>
std::int64_t InflateToBytes(const std::uint8_t* data, std::size_t length, std::int64_t bound, Bytes& out,
                            std::int64_t expected) {
  constexpr bool kCleared = std::is_same_v<Bytes, std::string>;
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(bound, 0));
  const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decoder(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!decoder) throw std::bad_alloc();
  const std::size_t guess = expected >= 0 ? static_cast<std::size_t>(expected)
                            : kCleared      ? length + length / 8
                                            : length * 4;
  const std::size_t room = std::min(limit, std::max({guess, out.capacity(), kLeastInflateRoom}));
  bool tooSmall = false;
  const std::int64_t first = DecodeInto(decoder.get(), data, length, room, out, &tooSmall);
  if (!tooSmall || room >= limit) return first;
  std::size_t second = limit;
  if constexpr (kCleared) {
    const std::int64_t counted = Inflate(data, length, bound, [](const std::uint8_t*, std::size_t) {});
    if (counted < 0) return counted;
    out.clear();
    out.shrink_to_fit();
    second = static_cast<std::size_t>(counted);
  }
  return DecodeInto(decoder.get(), data, length, second, out, &tooSmall);
}

// Runs `extract` (answering the bytes it wrote or a code) with what the
// member may come to, no more than what is left of the budget, and charges
// the budget what it cost. A member that fails at its bound is charged the
// bound: the work was done, and a package of many members failing at their
// bound costs no more than one of members within it.
template <class Extract>
std::int64_t WithinBudget(std::int64_t allowance, ArcOutputBudget* budget, Extract extract) {
  if (budget == nullptr) return extract(allowance);
  const std::int64_t limit = std::min(allowance, budget->Left());
  const std::int64_t result = extract(limit);
  budget->Spend(result >= 0 ? result : result == kArcCodecFailed ? limit : 0);
  return result;
}

// Puts the file pointer on the entry's bytes, once they are known to lie
// inside the file.
std::int64_t SeekToEntry(platform::File& package, const PackageHeader& header, const PackageEntry& entry) {
  const std::int64_t start = std::int64_t{header.dataOffset} + entry.offset;
  if (entry.size < 0 || entry.offset < 0) return kArcCannotOpen;
  if (package.IsStream()) {
    // A package made as it is read: a member's bytes are made only once
    // it is read.
    if (package.Seek(start) != start || !package.HasBytesAhead(entry.size)) return kArcCannotOpen;
    return kArcOk;
  }
  if (start + entry.size > package.GetLength()) return kArcCannotOpen;
  package.Seek(start);
  return kArcOk;
}

// The entry's bytes as stored (packed or not), into a buffer whose new room
// is not cleared first: the read fills it.
std::int64_t ReadPacked(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                        PackedBytes& packed) {
  if (const std::int64_t placed = SeekToEntry(package, header, entry); placed != kArcOk) return placed;
  packed.resize(static_cast<std::size_t>(entry.size));
  if (!ReadExactly(package, packed.data(), packed.size())) return kArcReadWriteFailed;
  return kArcOk;
}

// Writes `targetPath` through a temporary with `write`, which answers the
// bytes written or a negative code. A working copy: not flushed to the
// disk (the package keeps the member, so an extracted copy a crash loses is
// extracted again), and the folder, one this process made, not looked
// through for temporaries of killed saves.
template <class Writer>
std::int64_t WriteTarget(const std::string& targetPath, Writer write) {
  if (!TargetAcceptable(targetPath)) return kArcCannotOpen;
  std::int64_t result = 0;
  const detail::SaveResult saved = detail::SaveThroughFile(targetPath, [&](platform::File& file) {
    result = write(file);
    return result >= 0;
  }, platform::SaveKind::kWorkingCopy);
  if (saved.outcome == detail::SaveOutcome::kStopped) return result;
  const int code = arc::CodeOfSave(saved);
  return code == kArcOk ? result : code;
}

std::int64_t CopyStored(platform::File& package, platform::File& target, std::int64_t size) {
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(static_cast<std::size_t>(size), arc::kCopyPiece));
  for (std::int64_t done = 0; done < size;) {
    const std::size_t piece = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(size - done));
    if (!ReadExactly(package, buffer.data(), piece)) return kArcReadWriteFailed;
    target.Write(buffer.data(), piece);
    done += static_cast<std::int64_t>(piece);
  }
  return size;
}

// Whether two entries have the same name, case ignored.
bool NamesRepeat(const std::vector<PackageEntry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const PackageEntry& entry : entries) names.push_back(platform::FoldedName(entry.name));
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Whether two entries share a byte (empty entries share none).
bool EntriesOverlap(const std::vector<PackageEntry>& entries) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  for (const PackageEntry& entry : entries)
    if (entry.size > 0) spans.emplace_back(entry.offset, std::int64_t{entry.offset} + entry.size);
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].first < spans[i - 1].second) return true;
  return false;
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

void arc::CountExpanded(std::int64_t bytes) { bytesExpanded.fetch_add(bytes, std::memory_order_relaxed); }

std::int64_t arc::Allowance(std::int64_t stored, std::int64_t ceiling) {
  const std::int64_t byRatio = std::max(kArcSmallMemberAllowance, stored * kArcDeflateRatioLimit);
  return std::max<std::int64_t>(std::min({ceiling, memberOutputLimit.load(), byRatio}), 0);
}

std::int64_t ArcSetMemberOutputLimit(std::int64_t bytes) { return memberOutputLimit.exchange(bytes); }

std::int64_t ArcBytesExpanded() { return bytesExpanded.load(); }

int ArcReadDirectory(platform::File& package, PackageHeader& header, std::vector<PackageEntry>& entries) {
  entries.clear();
  return static_cast<int>(arc::Guarded([&]() -> std::int64_t {
    // A package made as it is read has no length until it is made whole:
    // its members are held to the bytes there are as each is read.
    const bool stream = package.IsStream();
    const std::int64_t length = stream ? std::numeric_limits<std::int64_t>::max() : package.GetLength();
    std::uint8_t head[kPackageHeaderSize];
    package.Seek(0);
    if (!ReadExactly(package, head, sizeof head)) return kArcCannotOpen;
    header = arc::DecodeHeader(head);
    const std::int64_t count = header.count;
    const std::int64_t directoryEnd = static_cast<std::int64_t>(kPackageHeaderSize) +
                                      count * static_cast<std::int64_t>(kPackageEntrySize);
    if (count < 0 || directoryEnd > length || header.dataOffset < directoryEnd || header.dataOffset > length ||
        !package.HasBytesAhead(directoryEnd - static_cast<std::int64_t>(kPackageHeaderSize)))
      return kArcCannotOpen;
    std::vector<std::uint8_t> directory(static_cast<std::size_t>(count) * kPackageEntrySize);
    if (!ReadExactly(package, directory.data(), directory.size())) return kArcCannotOpen;
    std::vector<PackageEntry> read(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < read.size(); ++i) {
      PackageEntry& entry = read[i];
      if (!arc::DecodeEntry(directory.data() + i * kPackageEntrySize, entry)) return kArcCannotOpen;
      if (entry.size < 0 || entry.offset < 0 || entry.compressed > 1 ||
          std::int64_t{header.dataOffset} + entry.offset + entry.size > length)
        return kArcCannotOpen;
    }
    if (EntriesOverlap(read) || NamesRepeat(read)) return kArcCannotOpen;
    entries = std::move(read);
    return kArcOk;
  }));
}

std::int64_t ArcInflateToFile(const std::string& targetPath, const std::uint8_t* data, std::size_t length) {
  const std::int64_t limit = Allowance(static_cast<std::int64_t>(length), kArcMemberOutputLimit);
  return arc::Guarded(
      [&] { return WriteTarget(targetPath, [&](platform::File& file) { return Inflate(file, data, length, limit); }); });
}

std::int64_t ArcExtractEntry(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                             const std::string& targetPath, std::int64_t ceiling, ArcOutputBudget* budget) {
  return arc::Guarded([&]() -> std::int64_t {
    return WithinBudget(Allowance(entry.size, ceiling), budget, [&](std::int64_t limit) -> std::int64_t {
      if (entry.compressed) {
        PackedBytes packed;
        if (const std::int64_t read = ReadPacked(package, header, entry, packed); read != kArcOk) return read;
        return WriteTarget(targetPath,
                           [&](platform::File& file) { return Inflate(file, packed.data(), packed.size(), limit); });
      }
      if (entry.size > limit) return kArcCodecFailed;
      if (const std::int64_t placed = SeekToEntry(package, header, entry); placed != kArcOk) return placed;
      CountExpanded(entry.size);
      return WriteTarget(targetPath, [&](platform::File& file) { return CopyStored(package, file, entry.size); });
    });
  });
}

namespace {

template <class Bytes>
std::int64_t ExtractEntryToBytes(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                                 Bytes& out, std::int64_t ceiling, ArcOutputBudget* budget, std::int64_t expected,
                                 std::optional<std::uint32_t>* storedSum = nullptr) {
  if (storedSum != nullptr) storedSum->reset();
  const std::int64_t result = arc::Guarded([&]() -> std::int64_t {
    return WithinBudget(Allowance(entry.size, ceiling), budget, [&](std::int64_t limit) -> std::int64_t {
      // A package in memory is read where it lies; one on disk is read
      // into memory first, a stored member straight into `out`: one copy of
      // its bytes at a time.
      PackedBytes packed;
      std::span<const std::uint8_t> data;
      if (!entry.compressed && entry.size > limit) return kArcCodecFailed;
      if (package.IsInMemory()) {
        if (const std::int64_t placed = SeekToEntry(package, header, entry); placed != kArcOk) return placed;
        const std::string_view bytes =
            package.InMemoryBytes().substr(static_cast<std::size_t>(package.GetPosition()), entry.size);
        data = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
      } else if (!entry.compressed) {
        if (const std::int64_t placed = SeekToEntry(package, header, entry); placed != kArcOk) return placed;
        out.resize(static_cast<std::size_t>(entry.size));
        if (!ReadExactly(package, out.data(), out.size())) return kArcReadWriteFailed;
        if (storedSum != nullptr) *storedSum = StoredBytesSum(out.data(), out.size());
        CountExpanded(entry.size);
        return static_cast<std::int64_t>(out.size());
      } else {
        if (const std::int64_t read = ReadPacked(package, header, entry, packed); read != kArcOk) return read;
        if (storedSum != nullptr) *storedSum = StoredBytesSum(packed.data(), packed.size());
        data = {packed.data(), packed.size()};
      }
      if (!entry.compressed) {
        CountExpanded(entry.size);
        out.resize(data.size());
        std::copy(data.begin(), data.end(), reinterpret_cast<std::uint8_t*>(out.data()));
        return static_cast<std::int64_t>(out.size());
      }
      return InflateToBytes(data.data(), data.size(), limit, out, expected);
    });
  });
  if (result < 0) {
    if (storedSum != nullptr) storedSum->reset();
    out.clear();
    out.shrink_to_fit();
  }
  return result;
}

}  // namespace

std::int64_t ArcExtractEntryToBytes(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                                    std::string& out, std::int64_t ceiling, ArcOutputBudget* budget) {
  return ExtractEntryToBytes(package, header, entry, out, ceiling, budget, -1);
}

std::int64_t ArcExtractEntryToBytes(platform::File& package, const PackageHeader& header, const PackageEntry& entry,
                                    MemberBytes& out, std::int64_t ceiling, ArcOutputBudget* budget) {
  return ExtractEntryToBytes(package, header, entry, out, ceiling, budget, -1);
}

int ArcUnpackAll(platform::File& package, std::string& folder) {
  if (folder.empty()) {
    if (const int made = ArcCreateTempFolder(folder); made != kArcOk) return made;
  }
  PackageHeader header;
  std::vector<PackageEntry> entries;
  if (const int read = ArcReadDirectory(package, header, entries); read != kArcOk) return read;
  const std::string base = WithoutTrailingSlashes(folder);
  ArcOutputBudget budget;
  for (const PackageEntry& entry : entries) {
    // Names were checked when the directory was read: a plain name joined
    // to the folder stays in it.
    const std::int64_t written = ArcExtractEntry(package, header, entry, platform::JoinPath(base, entry.name),
                                                 kArcMemberOutputLimit, &budget);
    if (written < 0) return static_cast<int>(written);
  }
  return kArcOk;
}

int ArcUnpackFile(const std::string& packagePath, std::string& folder) {
  platform::File package;
  try {
    package.Open(packagePath, platform::File::Mode::kRead);
  } catch (const platform::FileError&) {
    return kArcCannotOpen;
  }
  return ArcUnpackAll(package, folder);
}

int ArcPackage::ReadEntries() {
  byFoldedName_.clear();
  const int read = ArcReadDirectory(*file_, header_, entries_);
  unsound_ = read == kArcCannotOpen;
  if (read != kArcOk) return read;
  return static_cast<int>(arc::Guarded([&]() -> std::int64_t {
    byFoldedName_.reserve(entries_.size());
    // The directory was refused when two folded names are the same.
    for (std::size_t i = 0; i < entries_.size(); ++i) byFoldedName_.emplace(platform::FoldedName(entries_[i].name), i);
    return kArcOk;
  }));
}

int ArcPackage::Open(const std::string& packagePath) {
  entries_.clear();
  byFoldedName_.clear();
  budget_ = std::make_shared<ArcOutputBudget>();
  // A new file: members streamed from the one before keep theirs.
  file_ = std::make_shared<platform::File>();
  stamp_.reset();
  unsound_ = false;
  try {
    file_->Open(packagePath, platform::File::Mode::kRead);
  } catch (const platform::FileError&) {
    return kArcCannotOpen;
  }
  stamp_ = arc::StampOfOpenFile(file_->Descriptor());
  return ReadEntries();
}

int ArcPackage::OpenBytes(std::string_view bytes, const std::string& name) {
  entries_.clear();
  byFoldedName_.clear();
  budget_ = std::make_shared<ArcOutputBudget>();
  file_ = std::make_shared<platform::File>();
  stamp_.reset();
  file_->OpenBytes(bytes, name);
  return ReadEntries();
}

int ArcPackage::OpenStream(std::unique_ptr<platform::FileSource> source, const std::string& name) {
  entries_.clear();
  byFoldedName_.clear();
  budget_ = std::make_shared<ArcOutputBudget>();
  file_ = std::make_shared<platform::File>();
  stamp_.reset();
  unsound_ = false;
  if (!source) return kArcCannotOpen;
  // What is made is kept: members may lie in any order.
  file_->OpenSource(std::move(source), name, true);
  return ReadEntries();
}

const PackageEntry* ArcPackage::Find(const std::string& name) const {
  const auto found = byFoldedName_.find(platform::FoldedName(name));
  return found == byFoldedName_.end() ? nullptr : &entries_[found->second];
}

std::int64_t ArcPackage::Extract(const PackageEntry& entry, const std::string& targetPath, std::int64_t ceiling) {
  return ArcExtractEntry(*file_, header_, entry, targetPath, ceiling, budget_.get());
}

std::int64_t ArcPackage::ExtractToBytes(const PackageEntry& entry, std::string& out, std::int64_t ceiling) {
  return ArcExtractEntryToBytes(*file_, header_, entry, out, ceiling, budget_.get());
}

std::int64_t ArcPackage::ExtractToBytes(const PackageEntry& entry, MemberBytes& out, std::int64_t ceiling) {
  return ArcExtractEntryToBytes(*file_, header_, entry, out, ceiling, budget_.get());
}

std::int64_t ArcPackage::ExtractionHolds(const PackageEntry& entry, std::int64_t ceiling, std::int64_t& expanded) {
  expanded = -1;
  // A member read where it lies in memory, or one that cannot come to a
  // large allocation, holds what it may: no expansion more to count it.
  const bool packedRead = entry.compressed != 0 && !file_->IsInMemory();
  const std::int64_t most = entry.compressed ? arc::Allowance(entry.size, ceiling) : entry.size;
  if (most + entry.size < static_cast<std::int64_t>(platform::kAskRoomFromBytes) || !entry.compressed)
    return most + (packedRead ? entry.size : 0);
  expanded = ExpandedSize(entry, ceiling);
  // One that does not expand holds nothing of its own: it is not read.
  return std::max<std::int64_t>(expanded, 0) + (packedRead && expanded >= 0 ? entry.size : 0);
}

template <class Bytes>
std::int64_t ArcPackage::ExtractWithinRoom(const PackageEntry& entry, Bytes& out, std::int64_t ceiling,
                                           std::optional<std::uint32_t>* storedSum) {
  if (storedSum != nullptr) storedSum->reset();
  std::int64_t expanded = -1;
  platform::MemoryClaim claim;
  const std::int64_t holds = ExtractionHolds(entry, ceiling, expanded);
  // Counted already: past its bounds, or damaged, it is not read again.
  const bool refused = expanded < -1 || !claim.Ask(static_cast<std::uint64_t>(holds));
  if (refused) {
    out.clear();
    out.shrink_to_fit();
    return expanded < -1 ? expanded : std::int64_t{kArcNoMemory};
  }
  return ExtractEntryToBytes(*file_, header_, entry, out, ceiling, budget_.get(), expanded, storedSum);
}

template std::int64_t ArcPackage::ExtractWithinRoom(const PackageEntry&, std::string&, std::int64_t,
                                                    std::optional<std::uint32_t>*);
template std::int64_t ArcPackage::ExtractWithinRoom(const PackageEntry&, MemberBytes&, std::int64_t,
                                                    std::optional<std::uint32_t>*);

}  // namespace imaging
