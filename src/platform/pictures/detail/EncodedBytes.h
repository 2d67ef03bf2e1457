#pragma once
// Private to the picture gate (detail/EncodedPicture*.cpp): the encoded
// bytes of a picture read a window at a time, so that walking a file's
// chunks, blocks or markers costs a read of the system per window, not per
// step.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pictures/detail/EncodedPicture.h"

namespace platform::detail {

// Said of a picture whose walk goes again from the start, over the copy
// the gate now holds.
inline constexpr const char* kWalkAgain = "walked again over its copy";

// Bytes the gate copied from the file, read as it reads the file: a number
// past their end reads as 0 and turns `ok` false (and it stays so).
struct Copied {
  std::string bytes;

  std::int64_t Size() const { return static_cast<std::int64_t>(bytes.size()); }
  int Byte(std::int64_t at) const {
    return at >= 0 && at < Size() ? static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at)]) : -1;
  }
  std::int64_t Number(std::int64_t at, int n, bool bigEndian, bool& ok) const {
    ok = ok && at >= 0 && at + n <= Size();
    std::int64_t value = 0;
    for (int i = 0; ok && i < n; ++i) value = value << 8 | Byte(at + (bigEndian ? i : n - 1 - i));
    return ok ? value : 0;
  }
  std::int64_t Be32(std::int64_t at, bool& ok) const { return Number(at, 4, true, ok); }
  std::int64_t Be16(std::int64_t at, bool& ok) const { return Number(at, 2, true, ok); }
  std::int64_t Le32(std::int64_t at, bool& ok) const { return Number(at, 4, false, ok); }
  std::int64_t Le16(std::int64_t at, bool& ok) const { return Number(at, 2, false, ok); }
  std::int64_t LeSigned32(std::int64_t at, bool& ok) const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Le32(at, ok)));
  }
};

// Products of sizes and bits never overflow in it.
__extension__ typedef unsigned __int128 Wide;

// A count of bytes held to what a 64-bit number holds.
inline std::int64_t Bytes(Wide value) { return static_cast<std::int64_t>(std::min<Wide>(value, INT64_MAX)); }

inline Wide Product(std::int64_t a, std::int64_t b) {
  return Wide(static_cast<std::uint64_t>(std::max<std::int64_t>(a, 0))) *
         static_cast<std::uint64_t>(std::max<std::int64_t>(b, 0));
}

class EncodedBytes {
 public:
  EncodedBytes(const EncodedReader& read, std::int64_t size, const CopyRoom& copyRoom)
      : read_(read),
        size_(std::max<std::int64_t>(size, 0)),
        copyRoom_(copyRoom),
        window_(static_cast<std::size_t>(std::clamp<std::int64_t>(size_, 1, kWindow))) {}

  std::int64_t Size() const { return size_; }

  // The n bytes at `offset` (n at most a window); false past the end.
  // Inlined however the files are batched for the compiler: a walk over a
  // file of a million chunks asks it for every number it reads.
  [[gnu::always_inline]] bool Get(std::int64_t offset, std::size_t n, std::uint8_t* out) {
    if (offset < 0 || n > kWindow || offset > size_ - static_cast<std::int64_t>(n)) return false;
    if (!Holds(offset, n) && !Load(offset, n)) return false;
    std::memcpy(out, window_.data() + (offset - start_), n);
    return true;
  }
  // The byte at `offset`, or -1 past the end.
  int Byte(std::int64_t offset) {
    std::uint8_t b;
    return Get(offset, 1, &b) ? b : -1;
  }
  // An unsigned number of `bytes` bytes at `offset`; `ok` turns false past
  // the end (and stays so).
  std::int64_t Number(std::int64_t offset, std::size_t bytes, bool bigEndian, bool& ok) {
    std::uint8_t b[4];
    ok = ok && bytes <= sizeof b && Get(offset, bytes, b);
    std::int64_t value = 0;
    for (std::size_t i = 0; ok && i < bytes; ++i) value = value << 8 | b[bigEndian ? i : bytes - 1 - i];
    return ok ? value : 0;
  }
  std::int64_t Be32(std::int64_t offset, bool& ok) { return Number(offset, 4, true, ok); }
  std::int64_t Be16(std::int64_t offset, bool& ok) { return Number(offset, 2, true, ok); }
  std::int64_t Le32(std::int64_t offset, bool& ok) { return Number(offset, 4, false, ok); }
  std::int64_t Le16(std::int64_t offset, bool& ok) { return Number(offset, 2, false, ok); }
  // A little-endian number of 4 bytes taken as signed.
  std::int64_t LeSigned32(std::int64_t offset, bool& ok) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Le32(offset, ok)));
  }

  // The bytes at `offset`, as far as they go within `length`, copied once:
  // what the gate judges of a part it gives the decoder is read from the
  // copy.
  Copied Copy(std::int64_t offset, std::int64_t length) {
    Copied copy;
    length = std::min(length, size_ - offset);
    if (offset < 0 || length <= 0) return copy;
    copy.bytes.resize(static_cast<std::size_t>(length));
    // From the window where it holds them: what was judged there.
    if (Holds(offset, static_cast<std::size_t>(length))) {
      std::memcpy(copy.bytes.data(), window_.data() + (offset - start_), static_cast<std::size_t>(length));
      return copy;
    }
    copy.bytes.resize(static_cast<std::size_t>(ReadAt(offset, copy.bytes.data(), length)));
    return copy;
  }

  // The offset of the first byte `value` at `offset` or after it; -1 when
  // the bytes end first. A window at a time, searched as a block.
  std::int64_t Find(std::int64_t offset, std::uint8_t value) {
    for (std::int64_t at = std::max<std::int64_t>(offset, 0); at < size_;) {
      if (!Holds(at, 1) && !Load(at, 1)) return -1;
      const std::uint8_t* from = window_.data() + (at - start_);
      const std::size_t left = held_ - static_cast<std::size_t>(at - start_);
      if (const void* found = std::memchr(from, value, left))
        return at + (static_cast<const std::uint8_t*>(found) - from);
      at += static_cast<std::int64_t>(left);
    }
    return -1;
  }

  // The file from where the pixel data begins (`offset`), as far as `most`
  // bytes past it, read in one read into a copy where the caller's room
  // allows it (what the picture then holds beside its pixels): the walk
  // then reads those bytes from the copy, and the stretches given of them
  // are given from it (what lies past it, where it lies). Where no more
  // than kCopiedFromTheStart lie before the data (the headers, and what
  // else the file carries there) the copy begins at the file's start, and
  // the walk goes again from there over it (the picture is told so by
  // kWalkAgain): all it judges and gives is then what one read found (a
  // file the first window read whole is copied from it). A file rewritten
  // since its size was taken is read as that read finds it, up to a
  // quarter longer; where the walk over the copy finds that it needs more,
  // the copy is read on once (or as the walk goes: ReadOn).
  void HoldCopy(std::int64_t offset, std::int64_t most, EncodedPicture& picture) {
    if (offset < 0 || offset > size_ || !copyRoom_ || (copying_ && offset < copyFrom_)) return;
    // A file the first window read whole (and that has not grown since its
    // size was taken): that read is the copy.
    char past = 0;
    if (!copying_ && start_ == 0 && static_cast<std::int64_t>(held_) == size_ && read_(size_, &past, 1) == 0 &&
        copyRoom_(picture, size_)) {
      if (!copy_.Resize(held_)) return;
      std::memcpy(copy_.data(), window_.data(), held_);
      copying_ = copyAtEnd_ = true;
      return;
    }
    const std::int64_t from = copying_ ? copyFrom_ : offset <= kCopiedFromTheStart ? 0 : offset;
    const std::int64_t held = from + static_cast<std::int64_t>(copy_.size());
    const std::int64_t left = std::max<std::int64_t>(size_ - offset, 0);
    const std::int64_t end = offset + std::min(most, left + std::max<std::int64_t>(left / 4, 64 << 10));
    if (end <= held || copyAtEnd_ || !copyRoom_(picture, end - from)) return;
    if (!copy_.Resize(static_cast<std::size_t>(end - from))) return;  // read where it lies
    const std::size_t got = read_(held, copy_.data() + (held - from), static_cast<std::size_t>(end - held));
    copy_.Resize(static_cast<std::size_t>(held - from) + got);
    copy_.Trim();  // never more than the file holds
    copyAtEnd_ = got < static_cast<std::size_t>(end - held);
    size_ = copyAtEnd_ ? held + static_cast<std::int64_t>(got) : std::max(size_, end);
    held_ = 0;
    if (copying_) return;
    copying_ = true;
    copyFrom_ = from;
    if (from < offset) picture.damage = kWalkAgain;
  }
  HeldBytes& CopyBytes() { return copy_; }
  // Where the copy ends in the file (its start where there is none).
  std::int64_t CopyEnd() const { return copyFrom_ + static_cast<std::int64_t>(copy_.size()); }

  // The copy read on as the walk goes, where it finds the picture's data
  // going on past it: to `upTo` at least (its size at least doubled, to
  // spare reads), never past `mostEnd` nor the file's end, where the room
  // allows. Nothing where there is no copy, it holds the file's end, or
  // the room has none: what lies past the copy is given where it lies.
  void ReadOn(std::int64_t upTo, std::int64_t mostEnd, EncodedPicture& picture) {
    const std::int64_t held = CopyEnd();
    if (!copying_ || copyAtEnd_ || upTo <= held) return;
    const std::int64_t step = std::max<std::int64_t>(static_cast<std::int64_t>(copy_.size()), kWindow);
    const std::int64_t end = std::min({std::max(upTo, held + step), mostEnd, size_});
    if (end <= held || !copyRoom_(picture, end - copyFrom_)) return;
    if (!copy_.Resize(static_cast<std::size_t>(end - copyFrom_))) return;
    const std::size_t got = read_(held, copy_.data() + (held - copyFrom_), static_cast<std::size_t>(end - held));
    copy_.Resize(static_cast<std::size_t>(held - copyFrom_) + got);
    copy_.Trim();
    if (got < static_cast<std::size_t>(end - held)) {
      copyAtEnd_ = true;
      size_ = held + static_cast<std::int64_t>(got);
    }
    held_ = 0;  // the walk reads on from the copy
  }

  // A stretch of the file given to the decoder (nothing for an empty one):
  // from the copy where the gate holds one, as far as it goes, and where it
  // lies past it.
  bool GiveStretch(EncodedPicture& picture, std::int64_t from, std::int64_t length);

 private:
  static constexpr std::size_t kWindow = 64 * 1024;

  bool Holds(std::int64_t offset, std::size_t n) const {
    return offset >= start_ && offset - start_ + static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(held_);
  }
  bool Load(std::int64_t offset, std::size_t n) {
    start_ = offset;
    const auto most = std::min<std::int64_t>(static_cast<std::int64_t>(window_.size()), size_ - offset);
    held_ = static_cast<std::size_t>(ReadAt(offset, reinterpret_cast<char*>(window_.data()), most));
    return held_ >= n;
  }
  // Up to n bytes at `offset`: those the copy holds from it, the others from
  // the file; answers the count (short at the end, or where the file ends
  // short).
  std::int64_t ReadAt(std::int64_t offset, char* out, std::int64_t n) const {
    const std::int64_t copyEnd = copyFrom_ + static_cast<std::int64_t>(copy_.size());
    std::int64_t done = 0;
    while (done < n) {
      const std::int64_t at = offset + done;
      std::int64_t got = 0;
      if (at >= copyFrom_ && at < copyEnd) {
        got = std::min(n - done, copyEnd - at);
        std::memcpy(out + done, copy_.data() + (at - copyFrom_), static_cast<std::size_t>(got));
      } else {
        const std::int64_t upTo = at < copyFrom_ && copyEnd > copyFrom_ ? std::min(n - done, copyFrom_ - at) : n - done;
        got = static_cast<std::int64_t>(read_(at, out + done, static_cast<std::size_t>(upTo)));
        if (got < upTo) return done + got;
      }
      done += got;
    }
    return done;
  }

  const EncodedReader& read_;
  std::int64_t size_;
  const CopyRoom& copyRoom_;
  std::vector<std::uint8_t> window_;
  std::int64_t start_ = 0;
  std::size_t held_ = 0;
  // The copy of the file from copyFrom_ on, once held (the picture takes
  // it once walked).
  HeldBytes copy_;
  bool copying_ = false, copyAtEnd_ = false;
  std::int64_t copyFrom_ = 0;
};

// Refuses the picture at one of this program's bounds, which `why` names:
// it may be whole, and is never said to be damaged.
inline void PastBound(EncodedPicture& picture, Bound bound, const char* why) {
  picture.damage = why;
  picture.pastBound = bound;
}

// The parts given, added in order. False, and the picture refused, where
// they would take what the gate keeps past kMostKeptBytes.
inline bool KeepsRoomFor(EncodedPicture& picture, std::size_t ownBytes, std::size_t parts) {
  const std::size_t kept = picture.ownBytes.size() + ownBytes + (picture.parts.size() + parts) * sizeof(CodecPart);
  if (kept <= static_cast<std::size_t>(kMostKeptBytes)) return true;
  PastBound(picture, Bound::kParts, "it has more parts than this program reads");
  return false;
}
inline void AddPart(EncodedPicture& picture, CodecPart::Kind kind, std::int64_t at, std::int64_t length) {
  picture.parts.push_back({at, length, picture.GivenSize(), kind});
}
// Bytes of the gate's own (joined to own bytes given just before them).
inline bool GiveOwn(EncodedPicture& picture, const std::string& bytes) {
  if (bytes.empty()) return true;
  const bool joined = !picture.parts.empty() && picture.parts.back().kind == CodecPart::Kind::kOwn;
  if (!KeepsRoomFor(picture, bytes.size(), joined ? 0 : 1)) return false;
  if (joined)
    picture.parts.back().length += static_cast<std::int64_t>(bytes.size());
  else
    AddPart(picture, CodecPart::Kind::kOwn, static_cast<std::int64_t>(picture.ownBytes.size()),
            static_cast<std::int64_t>(bytes.size()));
  picture.ownBytes += bytes;
  return true;
}
// The file's bytes at `from`, as far as they go within `length`, given as
// the gate's own; answers the copy, which what the gate judges of them is
// read from (the decoder reads what was judged).
inline Copied GiveCopy(EncodedBytes& bytes, EncodedPicture& picture, std::int64_t from, std::int64_t length) {
  Copied copy = bytes.Copy(from, length);
  if (!GiveOwn(picture, copy.bytes)) copy.bytes.clear();
  return copy;
}
inline bool EncodedBytes::GiveStretch(EncodedPicture& picture, std::int64_t from, std::int64_t length) {
  const std::int64_t end = from + std::max<std::int64_t>(length, 0);
  // Before the copy, in it, past it.
  const std::int64_t copyFrom = copying_ ? std::clamp(copyFrom_, from, end) : end;
  const std::int64_t copyEnd = copying_ ? std::clamp(CopyEnd(), copyFrom, end) : end;
  const struct {
    CodecPart::Kind kind;
    std::int64_t from, to;
  } pieces[] = {{CodecPart::Kind::kSource, from, copyFrom},
                {CodecPart::Kind::kCopy, copyFrom, copyEnd},
                {CodecPart::Kind::kSource, copyEnd, end}};
  for (const auto& piece : pieces) {
    if (piece.to <= piece.from) continue;
    if (!KeepsRoomFor(picture, 0, 1)) return false;
    const bool copied = piece.kind == CodecPart::Kind::kCopy;
    AddPart(picture, piece.kind, copied ? piece.from - copyFrom_ : piece.from, piece.to - piece.from);
  }
  return true;
}

// Each format's header read into `picture` (its format set already): size,
// frames, the codec's form, and damage where the bytes cannot be the
// picture they declare.
void ReadPngHeader(EncodedBytes& bytes, EncodedPicture& picture);
void ReadJpegHeader(EncodedBytes& bytes, EncodedPicture& picture);
void ReadGifHeader(EncodedBytes& bytes, EncodedPicture& picture);
void ReadBmpHeader(EncodedBytes& bytes, EncodedPicture& picture);

// Whether a picture of that size is large enough that its bytes are held
// to what they can hold (smaller ones cost little whatever they hold).
inline bool JudgedByItsBytes(int width, int height) { return Product(width, height) * 4 > kJudgedFromBytes; }

}  // namespace platform::detail
