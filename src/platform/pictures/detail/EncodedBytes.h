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

inline Wide Product(std::int64_t a, std::int64_t b) {
  return Wide(static_cast<std::uint64_t>(std::max<std::int64_t>(a, 0))) *
         static_cast<std::uint64_t>(std::max<std::int64_t>(b, 0));
}

class EncodedBytes {
 public:
  EncodedBytes(const EncodedReader& read, std::int64_t size) : read_(read), size_(std::max<std::int64_t>(size, 0)) {}

  std::int64_t Size() const { return size_; }

  // The n bytes at `offset` (n at most a window); false past the end.
  bool Get(std::int64_t offset, std::size_t n, std::uint8_t* out) {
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
  // what the gate judges of a part it gives the codec is read from the copy.
  Copied Copy(std::int64_t offset, std::int64_t length) {
    Copied copy;
    length = std::min(length, size_ - offset);
    if (offset < 0 || length <= 0) return copy;
    copy.bytes.resize(static_cast<std::size_t>(length));
    for (std::int64_t done = 0; done < length;) {
      const std::int64_t piece = std::min<std::int64_t>(length - done, kWindow / 2);
      if (!Get(offset + done, static_cast<std::size_t>(piece), reinterpret_cast<std::uint8_t*>(copy.bytes.data() + done))) {
        copy.bytes.resize(static_cast<std::size_t>(done));
        break;
      }
      done += piece;
    }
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

  // The offset of the first byte other than `value` at `offset` or after
  // it; -1 when the bytes end first.
  std::int64_t FindOther(std::int64_t offset, std::uint8_t value) {
    for (std::int64_t at = std::max<std::int64_t>(offset, 0); at < size_;) {
      if (!Holds(at, 1) && !Load(at, 1)) return -1;
      const std::uint8_t* from = window_.data() + (at - start_);
      const std::size_t left = held_ - static_cast<std::size_t>(at - start_);
      const std::uint8_t* other = std::find_if(from, from + left, [value](std::uint8_t b) { return b != value; });
      if (other != from + left) return at + (other - from);
      at += static_cast<std::int64_t>(left);
    }
    return -1;
  }

 private:
  static constexpr std::size_t kWindow = 64 * 1024;

  bool Holds(std::int64_t offset, std::size_t n) const {
    return offset >= start_ && offset - start_ + static_cast<std::int64_t>(n) <= static_cast<std::int64_t>(held_);
  }
  bool Load(std::int64_t offset, std::size_t n) {
    start_ = offset;
    held_ = read_(offset, window_.data(), static_cast<std::size_t>(std::min<std::int64_t>(kWindow, size_ - offset)));
    return held_ >= n;
  }

  const EncodedReader& read_;
  std::int64_t size_;
  std::vector<std::uint8_t> window_ = std::vector<std::uint8_t>(kWindow);
  std::int64_t start_ = 0;
  std::size_t held_ = 0;
};

// The parts the codec is given, added in order. False, and the picture
// damaged, where they would take the gate past kMostKeptBytes.
inline bool KeepsRoomFor(EncodedPicture& picture, std::size_t ownBytes, std::size_t parts) {
  const std::size_t kept = picture.ownBytes.size() + ownBytes + (picture.parts.size() + parts) * sizeof(CodecPart);
  if (kept <= static_cast<std::size_t>(kMostKeptBytes)) return true;
  picture.damage = "it has more parts than a picture needs";
  return false;
}
// A stretch of the file as it stands (nothing for an empty one), or a
// JPEG's scan data.
inline bool GiveStretch(EncodedPicture& picture, std::int64_t from, std::int64_t length,
                        CodecPart::Kind kind = CodecPart::Kind::kFile) {
  if (length <= 0) return true;
  if (!KeepsRoomFor(picture, 0, 1)) return false;
  picture.parts.push_back({from, length, kind});
  return true;
}
// Bytes of the gate's own (joined to own bytes given just before them).
inline bool GiveOwn(EncodedPicture& picture, const std::string& bytes) {
  if (bytes.empty()) return true;
  const bool joined = !picture.parts.empty() && picture.parts.back().kind == CodecPart::Kind::kOwn;
  if (!KeepsRoomFor(picture, bytes.size(), joined ? 0 : 1)) return false;
  if (joined) {
    picture.parts.back().length += static_cast<std::int64_t>(bytes.size());
  } else {
    picture.parts.push_back({static_cast<std::int64_t>(picture.ownBytes.size()),
                             static_cast<std::int64_t>(bytes.size()), CodecPart::Kind::kOwn});
  }
  picture.ownBytes += bytes;
  return true;
}
// The file's bytes at `from`, as far as they go within `length`, given as
// the gate's own; answers the copy, which what the gate judges of them is
// read from (the codec reads what was judged).
inline Copied GiveCopy(EncodedBytes& bytes, EncodedPicture& picture, std::int64_t from, std::int64_t length) {
  Copied copy = bytes.Copy(from, length);
  if (!GiveOwn(picture, copy.bytes)) copy.bytes.clear();
  return copy;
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
