#pragma once
// Private to the package archive: the byte layout of headers and directory
// entries, the codes of whole-file writes.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "imaging/detail/SafeSave.h"

namespace imaging::arc {

constexpr std::size_t kCopyPiece = 1048576;
constexpr std::size_t kCoderBuffer = 131072;
constexpr std::int64_t kMaxMemberSize = 0x7FFFFFFF;
// Every package writer deflates at this level.
constexpr int kPackLevel = 1;

void EncodeHeader(const PackageHeader& header, std::uint8_t* out16);
PackageHeader DecodeHeader(const std::uint8_t* in16);
// `storedName` is the code page 932 form (at most 31 bytes).
void EncodeEntry(const PackageEntry& entry, const std::string& storedName, std::uint8_t* out48);
// False when the name field is not a valid member name.
bool DecodeEntry(const std::uint8_t* in48, PackageEntry& out);

// The stamp of an open file on disk; nothing when it cannot be read.
std::optional<ArcFileStamp> StampOfOpenFile(int fd);

// Counts bytes an extraction produced (ArcBytesExpanded).
void CountExpanded(std::int64_t bytes);
// The most a member stored in `stored` bytes may come to under `ceiling`:
// the ceiling, the general bound and the ratio to its stored size.
std::int64_t Allowance(std::int64_t stored, std::int64_t ceiling);

// The options of a save whose writer is ArcWriteMembers from the file's
// start, which writes the package's header last of all.
inline platform::SaveOptions HeaderWrittenLast(platform::SaveOptions options) {
  options.headWrittenLast = true;
  return options;
}

// The archive code of a whole-file write through a temporary.
int CodeOfSave(const detail::SaveResult& result);

// Thrown by a coder that fails: answered as kArcCodecFailed.
struct CodecFailure {};

// Runs a file operation, turning its exceptions into codes.
template <class Operation>
std::int64_t Guarded(Operation operation) {
  try {
    return operation();
  } catch (const platform::FileError& e) {
    return ArcErrorFromFileException(e);
  } catch (const std::bad_alloc&) {
    return kArcNoMemory;
  } catch (const CodecFailure&) {
    return kArcCodecFailed;
  }
}

// A member's bytes deflated (at `level`, one zlib stream) or stored on
// their way into a package written to `out`: a member up to
// kArcWholeDeflateLimit is held and deflated whole by libdeflate, a larger
// one goes through zlib in pieces from there on, so that nothing holds it
// whole. Take and Finish throw FileError (the package's file refused the
// bytes), std::bad_alloc (no memory, or a member past the format's 2 GiB)
// or CodecFailure.
class MemberDeflater : public platform::FileSink {
 public:
  MemberDeflater(platform::File& out, int level, bool store);
  ~MemberDeflater() override;
  MemberDeflater(const MemberDeflater&) = delete;
  MemberDeflater& operator=(const MemberDeflater&) = delete;

  void Take(const void* source, std::size_t n) override;
  // Ends the member: the bytes it came to in the package.
  std::int64_t Finish();

 private:
  struct Stream;
  void Begin();
  void Deflate(const std::uint8_t* bytes, std::size_t n, int flush);
  std::int64_t DeflateWhole();

  platform::File& out_;
  int level_;
  bool store_;
  std::int64_t taken_ = 0, written_ = 0;
  std::vector<std::uint8_t, platform::UninitializedAllocator<std::uint8_t>> whole_;
  std::vector<std::uint8_t> output_;
  std::unique_ptr<Stream> stream_;
};

}  // namespace imaging::arc
