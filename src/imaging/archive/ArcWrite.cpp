// Writing a package as its members are made: the directory first, each
// member's bytes deflated on their way into the package, and last of all
// the header with the directory again, holding their sizes. Nothing of a
// member lies anywhere but in the package (and, while it is deflated whole,
// in memory).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "imaging/archive/ArcLayout.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace imaging {
namespace arc {

// Ends the deflate stream on every way out.
struct MemberDeflater::Stream {
  z_stream s{};
  bool open = false;
  ~Stream() {
    if (open) deflateEnd(&s);
  }
};

MemberDeflater::MemberDeflater(platform::File& out, int level, bool store) : out_(out), level_(level), store_(store) {}

MemberDeflater::~MemberDeflater() = default;

void MemberDeflater::Take(const void* source, std::size_t n) {
  if (n == 0) return;
  taken_ += static_cast<std::int64_t>(n);
  if (store_) {
    if (taken_ > kMaxMemberSize) throw std::bad_alloc();  // answered as too large for the format
    out_.Write(source, n);
    written_ += static_cast<std::int64_t>(n);
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(source);
  if (stream_ == nullptr && taken_ <= kArcWholeDeflateLimit) {
    whole_.insert(whole_.end(), bytes, bytes + n);
    return;
  }
  if (stream_ == nullptr) {
    // Past what is deflated whole: a stream from here on, given what was
    // held first.
    Begin();
    std::vector<std::uint8_t, platform::UninitializedAllocator<std::uint8_t>> held;
    held.swap(whole_);
    Deflate(held.data(), held.size(), Z_NO_FLUSH);
  }
  Deflate(bytes, n, Z_NO_FLUSH);
}

void MemberDeflater::Begin() {
  stream_ = std::make_unique<Stream>();
  if (deflateInit(&stream_->s, level_) != Z_OK) throw std::bad_alloc();
  stream_->open = true;
  output_.resize(kCoderBuffer);
}

void MemberDeflater::Deflate(const std::uint8_t* bytes, std::size_t n, int flush) {
  z_stream& s = stream_->s;
  s.next_in = const_cast<Bytef*>(bytes);
  s.avail_in = static_cast<uInt>(n);
  for (;;) {
    s.next_out = output_.data();
    s.avail_out = static_cast<uInt>(output_.size());
    const int result = deflate(&s, flush);
    const std::size_t filled = output_.size() - s.avail_out;
    if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) ||
        (result == Z_BUF_ERROR && flush == Z_FINISH && filled == 0))
      throw CodecFailure();
    out_.Write(output_.data(), filled);
    written_ += static_cast<std::int64_t>(filled);
    if (written_ > kMaxMemberSize) throw std::bad_alloc();
    if (result == Z_STREAM_END || (s.avail_in == 0 && s.avail_out != 0 && flush == Z_NO_FLUSH)) return;
  }
}

std::int64_t MemberDeflater::Finish() {
  if (store_) return written_;
  // An empty member keeps zlib's 8-byte stream, as packages have always
  // held it; a member within the limit is deflated whole by libdeflate,
  // about twice as fast as zlib's stream at the same level.
  if (stream_ == nullptr && !whole_.empty()) return DeflateWhole();
  if (stream_ == nullptr) Begin();
  Deflate(nullptr, 0, Z_FINISH);
  stream_->open = false;
  if (deflateEnd(&stream_->s) != Z_OK) throw CodecFailure();
  return written_;
}

std::int64_t MemberDeflater::DeflateWhole() {
  const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> coder(
      libdeflate_alloc_compressor(level_), &libdeflate_free_compressor);
  if (!coder) throw std::bad_alloc();
  const std::size_t bound = libdeflate_zlib_compress_bound(coder.get(), whole_.size());
  // Written over whole: no zeroing first.
  const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
  const std::size_t written = libdeflate_zlib_compress(coder.get(), whole_.data(), whole_.size(), output.get(), bound);
  if (written == 0) throw CodecFailure();
  out_.Write(output.get(), written);
  written_ = static_cast<std::int64_t>(written);
  return written_;
}

}  // namespace arc

namespace {

constexpr std::string_view kThumbPrefix = "thumb";

struct Planned {
  ArcMember* member;
  std::string stored;  // code page 932 name
  bool thumbnail = false;
};

// The members in package order: those whose stored name begins with
// "thumb" (exactly so) first, then the others, each group by name. -9 for a
// name that cannot be a member, or two the same but for case (a reader
// finds only one of them).
int PlanMembers(std::vector<ArcMember>& members, std::vector<Planned>& planned) {
  for (ArcMember& member : members) {
    std::optional<std::string> stored = ArcStoredMemberName(member.name);
    if (!stored) return kArcCannotOpen;
    const bool thumbnail = stored->compare(0, kThumbPrefix.size(), kThumbPrefix) == 0;
    planned.push_back({&member, std::move(*stored), thumbnail});
  }
  std::stable_sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) {
    return a.thumbnail != b.thumbnail ? a.thumbnail : a.member->name < b.member->name;
  });
  std::vector<std::string> folded;
  folded.reserve(planned.size());
  for (const Planned& p : planned) folded.push_back(platform::FoldedName(p.member->name));
  std::sort(folded.begin(), folded.end());
  return std::adjacent_find(folded.begin(), folded.end()) == folded.end() ? kArcOk : kArcCannotOpen;
}

// What a save leaves at the file's start until the header's write.
static_assert(kPackageHeaderSize >= platform::kHeadWrittenLast);

// One member's bytes, from where `out` stands: the stored size, or a
// negative code.
std::int64_t WriteMember(platform::File& out, const ArcMember& member, bool store) {
  if (member.package) {
    // Written in place, its own directory written again at its start: a
    // stream that deflates it could not go back to that.
    const std::int64_t start = out.GetPosition();
    if (const int written = member.write(out); written < 0) return written;
    out.Seek(0, platform::File::Origin::kEnd);
    return out.GetPosition() - start;
  }
  arc::MemberDeflater deflater(out, arc::kPackLevel, store || member.store || member.deflated);
  if (member.bytes) {
    deflater.Take(member.bytes->data(), member.bytes->size());
  } else {
    platform::File sink;
    sink.OpenSink(deflater, out.GetPath());
    if (const int written = member.write(sink); written < 0) return written;
  }
  return deflater.Finish();
}

}  // namespace

ArcMember ArcBytesMember(std::string name, std::string bytes) {
  ArcMember member;
  member.name = std::move(name);
  member.bytes = std::move(bytes);
  return member;
}

int ArcWriteMembers(platform::File& out, std::vector<ArcMember> members, const std::array<std::uint8_t, 8>& callerBytes,
                    bool store) {
  return static_cast<int>(arc::Guarded([&]() -> std::int64_t {
    std::vector<Planned> planned;
    if (const int plannedRc = PlanMembers(members, planned); plannedRc != kArcOk) return plannedRc;
    const auto count = static_cast<std::int64_t>(planned.size());
    if (count > (arc::kMaxMemberSize - static_cast<std::int64_t>(kPackageHeaderSize)) /
                    static_cast<std::int64_t>(kPackageEntrySize))
      return kArcNoMemory;
    const std::int64_t start = out.GetPosition();
    PackageHeader header;
    header.callerBytes = callerBytes;
    header.count = static_cast<std::int32_t>(count);
    header.dataOffset = static_cast<std::int32_t>(kPackageHeaderSize + kPackageEntrySize * planned.size());
    // The header and the directory, written together at the end. The
    // directory goes in first as a placeholder of its final size; the
    // header's place is left as it is until that last write, so that what
    // a save put there stays while the package is incomplete
    // (SaveOptions::headWrittenLast).
    std::vector<std::uint8_t> head(kPackageHeaderSize + kPackageEntrySize * planned.size(), 0);
    std::uint8_t* const directory = head.data() + kPackageHeaderSize;
    out.Seek(start + static_cast<std::int64_t>(kPackageHeaderSize));
    out.Write(directory, head.size() - kPackageHeaderSize);
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < planned.size(); ++i) {
      const ArcMember& member = *planned[i].member;
      const std::int64_t size = WriteMember(out, member, store);
      if (size < 0) return size;
      if (offset + size > arc::kMaxMemberSize) return kArcNoMemory;
      PackageEntry entry;
      entry.thumbnail = planned[i].thumbnail ? 1 : 0;
      entry.compressed = member.deflated || !(store || member.package || member.store) ? 1 : 0;
      entry.size = static_cast<std::int32_t>(size);
      entry.offset = static_cast<std::int32_t>(offset);
      arc::EncodeEntry(entry, planned[i].stored, directory + i * kPackageEntrySize);
      offset += size;
    }
    // One write from the package's start: fusefat puts a write that lies
    // in the cluster its last write ended in at that end instead, so only
    // the first write after the members lands where it is meant to.
    arc::EncodeHeader(header, head.data());
    out.Seek(start);
    out.Write(head.data(), head.size());
    out.Seek(start + header.dataOffset + offset);
    return kArcOk;
  }));
}

int ArcPackMembersToFile(const std::string& packagePath, std::vector<ArcMember> members,
                         const std::array<std::uint8_t, 8>& callerBytes, bool store,
                         const platform::SaveOptions& options) {
  int packed = kArcOk;
  const detail::SaveResult saved = detail::SaveThroughFile(packagePath, [&](platform::File& file) {
    packed = ArcWriteMembers(file, std::move(members), callerBytes, store);
    return packed == kArcOk;
  }, arc::HeaderWrittenLast(options));
  if (saved.outcome == detail::SaveOutcome::kStopped) return packed;
  return arc::CodeOfSave(saved);
}

}  // namespace imaging
