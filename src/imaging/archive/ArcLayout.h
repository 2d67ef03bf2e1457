#pragma once
// Private to the package archive: the byte layout of headers and directory
// entries, the codes of whole-file writes, and a member inflated whole.
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "imaging/archive/SArchiver.h"
#include "imaging/detail/SafeSave.h"

namespace imaging::arc {

constexpr std::size_t kCopyPiece = 1048576;
constexpr std::size_t kCoderBuffer = 131072;
constexpr std::int64_t kMaxMemberSize = 0x7FFFFFFF;
// The least room a member is first inflated into.
constexpr std::size_t kLeastInflateRoom = 65536;

void EncodeHeader(const PackageHeader& header, std::uint8_t* out16);
PackageHeader DecodeHeader(const std::uint8_t* in16);
// `storedName` is the code page 932 form (at most 31 bytes).
void EncodeEntry(const PackageEntry& entry, const std::string& storedName, std::uint8_t* out48);
// False when the name field is not a valid member name.
bool DecodeEntry(const std::uint8_t* in48, PackageEntry& out);

// Counts bytes an extraction produced (ArcBytesExpanded).
void CountExpanded(std::int64_t bytes);
// The most a member stored in `stored` bytes may come to under `ceiling`:
// the ceiling, the general bound and the ratio to its stored size.
std::int64_t Allowance(std::int64_t stored, std::int64_t ceiling);

// Expands one whole zlib stream into `out` (its size becomes the bytes
// written). libdeflate decodes a whole buffer about twice as fast as zlib's
// inflate, straight into place. The stream does not say how far it expands:
// the first try has room for four times the packed bytes (scenes expand
// about three times) or the room `out` has already; a stream that needs
// more is expanded again into twice the room, up to the member bound. The
// room given to a try is written over, not cleared first, and a try again
// does not keep what the one before wrote (bytes left as they come, such
// as MemberBytes, are then written once, by the decoder). The room never
// passes `bound`.
template <class Bytes>
std::int64_t InflateToBytes(const std::uint8_t* data, std::size_t length, std::int64_t bound, Bytes& out) {
  const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(bound, 0));
  const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decoder(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!decoder) throw std::bad_alloc();
  std::size_t room = std::min(limit, std::max({length * 4, out.capacity(), kLeastInflateRoom}));
  for (;;) {
    // Grown from empty: the failed try's bytes are not copied over.
    if (room > out.capacity()) out.clear();
    out.resize(room);
    std::size_t written = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(decoder.get(), data, length, out.data(), room, &written);
    CountExpanded(static_cast<std::int64_t>(result == LIBDEFLATE_SUCCESS ? written : room));
    if (result == LIBDEFLATE_SUCCESS) {
      out.resize(written);
      return static_cast<std::int64_t>(written);
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room >= limit) return kArcCodecFailed;
    room = room > limit / 2 ? limit : room * 2;
  }
}

// The archive code of a whole-file write through a temporary.
int CodeOfSave(const detail::SaveResult& result);

// Runs a file operation, turning its exceptions into codes.
template <class Operation>
std::int64_t Guarded(Operation operation) {
  try {
    return operation();
  } catch (const platform::FileError& e) {
    return ArcErrorFromFileException(e);
  } catch (const std::bad_alloc&) {
    return kArcNoMemory;
  }
}

}  // namespace imaging::arc
