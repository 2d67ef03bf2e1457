#include "platform/detail/EncodedPicture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::detail {
namespace {

// Products of sizes and bits never overflow in it.
__extension__ typedef unsigned __int128 Wide;

// The encoded bytes read a window at a time: walking a file's chunks or
// blocks costs a read of the system per window, not per chunk.
class Bytes {
 public:
  Bytes(const EncodedReader& read, std::int64_t size) : read_(read), size_(size) {}

  std::int64_t Size() const { return size_; }

  // The n bytes at `offset` (n at most a window); false past the end.
  bool Get(std::int64_t offset, std::size_t n, std::uint8_t* out) {
    if (offset < 0 || n > kWindow || offset + static_cast<std::int64_t>(n) > size_) return false;
    if (offset < start_ || offset + static_cast<std::int64_t>(n) > start_ + static_cast<std::int64_t>(held_)) {
      start_ = offset;
      held_ = read_(offset, window_.data(), kWindow);
      if (held_ < n) return false;
    }
    std::memcpy(out, window_.data() + (offset - start_), n);
    return true;
  }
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

 private:
  static constexpr std::size_t kWindow = 64 * 1024;
  const EncodedReader& read_;
  std::int64_t size_;
  std::vector<std::uint8_t> window_ = std::vector<std::uint8_t>(kWindow);
  std::int64_t start_ = 0;
  std::size_t held_ = 0;
};

bool StartsWith(Bytes& bytes, const char* magic, std::size_t n) {
  std::uint8_t head[8];
  return n <= sizeof head && bytes.Get(0, n, head) && std::memcmp(head, magic, n) == 0;
}

// Deflate's best: a 258-byte match in two bits of code, about 1032 to 1.
constexpr Wide kDeflateBestRatio = 1032;
// The first chunks of a PNG, or the blocks of a GIF, walked at most: a file
// of more is left to the decoder.
constexpr int kMostSteps = 1 << 20;

// PNG: the rows' bytes (filter bytes left out, so that an interlaced
// picture's rows count too) against what its IDAT data could inflate to.
bool PngCanHold(Bytes& bytes, int width, int height) {
  bool ok = true;
  std::int64_t at = 8;
  Wide bitsPerPixel = 0;
  Wide idat = 0;
  const Wide pixels = Wide(static_cast<std::uint64_t>(width)) * static_cast<std::uint64_t>(height);
  for (int step = 0; step < kMostSteps; ++step) {
    const std::int64_t length = bytes.Be32(at, ok);
    std::uint8_t type[4];
    if (!ok || !bytes.Get(at + 4, 4, type)) break;
    const std::int64_t present = std::clamp<std::int64_t>(bytes.Size() - (at + 8), 0, length);
    if (std::memcmp(type, "IHDR", 4) == 0) {
      const int depth = bytes.Byte(at + 16), colour = bytes.Byte(at + 17);
      const int channels = colour == 0 || colour == 3 ? 1 : colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
      if (depth <= 0 || channels == 0) return true;  // the decoder's to refuse
      bitsPerPixel = static_cast<Wide>(depth * channels);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      idat += static_cast<Wide>(present);
      if (bitsPerPixel != 0 && (idat + 64) * kDeflateBestRatio * 8 >= pixels * bitsPerPixel) return true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  if (bitsPerPixel == 0) return true;
  return (idat + 64) * kDeflateBestRatio * 8 >= pixels * bitsPerPixel;
}

// JPEG with Huffman codes: every 8 x 8 block of the picture costs at least
// one bit of its first scan. Arithmetic coding has no such least.
bool JpegCanHold(Bytes& bytes, int width, int height) {
  bool ok = true;
  std::int64_t at = 2;
  for (int step = 0; step < kMostSteps; ++step) {
    if (bytes.Byte(at) != 0xFF) return true;  // not a marker: the decoder's to refuse
    while (bytes.Byte(at + 1) == 0xFF) ++at;  // fill bytes
    const int marker = bytes.Byte(at + 1);
    if (marker < 0) break;
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9) break;  // the end, with no scan
    const std::int64_t length = bytes.Be16(at + 2, ok);
    if (!ok) break;
    const bool arithmetic = marker == 0xC9 || marker == 0xCA || marker == 0xCB || marker == 0xCD ||
                            marker == 0xCE || marker == 0xCF;
    if (arithmetic) return true;
    if (marker == 0xDA) {
      const Wide entropyBits = static_cast<Wide>(std::max<std::int64_t>(bytes.Size() - (at + 2 + length), 0)) * 8;
      const Wide blocks = Wide(static_cast<std::uint64_t>(width / 8)) * static_cast<std::uint64_t>(height / 8);
      return entropyBits + 64 * 8 >= blocks;
    }
    at += 2 + length;
  }
  // No scan at all: no block has any data.
  const Wide blocks = Wide(static_cast<std::uint64_t>(width / 8)) * static_cast<std::uint64_t>(height / 8);
  return blocks <= 64 * 8;
}

// The most pixels n codes of GIF's LZW can spell: the i-th code spells at
// most i pixels (each entry of the table is one longer than one before it),
// and no entry is longer than the table's 4096 entries.
Wide GifMostPixels(Wide codes) {
  constexpr Wide kLongest = 4096;
  if (codes <= kLongest) return codes * (codes + 1) / 2;
  return kLongest * (kLongest + 1) / 2 + (codes - kLongest) * kLongest;
}

// A GIF's screen is its picture's size; the first picture (the one read)
// is drawn on it, the rest of the screen left as its background. A screen
// far larger than that picture costs memory its bytes do not hold: at most
// this many times the first picture's pixels.
constexpr Wide kGifMostScreenPerPicture = 16;

// GIF: the first picture must be spelt by its codes, each at least the
// picture's first code width (code size + 1 bits), and cover a fair part of
// the screen (`screenWidth` x `screenHeight`).
bool GifCanHold(Bytes& bytes, int screenWidth, int screenHeight) {
  const int screenFlags = bytes.Byte(10);
  if (screenFlags < 0) return false;
  std::int64_t at = 13 + ((screenFlags & 0x80) != 0 ? 3 * (std::int64_t{2} << (screenFlags & 7)) : 0);
  bool ok = true;
  for (int step = 0; step < kMostSteps; ++step) {
    const int block = bytes.Byte(at);
    if (block == 0x21) {  // an extension: its label, then its sub-blocks
      at += 2;
      for (int size; step < kMostSteps && (size = bytes.Byte(at)) > 0; ++step) at += 1 + size;
      if (bytes.Byte(at) != 0) return false;  // cut inside the extension
      ++at;
      continue;
    }
    if (block != 0x2C) return false;  // the trailer, or the file cut, before any picture
    const Wide width = static_cast<Wide>(bytes.Le16(at + 5, ok)), height = static_cast<Wide>(bytes.Le16(at + 7, ok));
    const int flags = bytes.Byte(at + 9);
    if (!ok || flags < 0) return false;
    const Wide screen = Wide(static_cast<std::uint64_t>(screenWidth)) * static_cast<std::uint64_t>(screenHeight);
    if (screen > width * height * kGifMostScreenPerPicture) return false;
    at += 10 + ((flags & 0x80) != 0 ? 3 * (std::int64_t{2} << (flags & 7)) : 0);  // descriptor, colour table
    const int codeSize = bytes.Byte(at++);
    if (codeSize < 0) return false;
    const Wide codeBits = static_cast<Wide>(std::clamp(codeSize, 1, 11) + 1);
    Wide data = 0;
    const auto holds = [&] { return GifMostPixels(data * 8 / codeBits) >= width * height; };
    for (int size; step < kMostSteps && (size = bytes.Byte(at)) > 0; ++step) {
      data += static_cast<Wide>(std::min<std::int64_t>(size, std::max<std::int64_t>(bytes.Size() - at - 1, 0)));
      if (holds()) return true;
      at += 1 + size;
    }
    return holds();
  }
  return true;
}

// BMP without compression: every row is there as it stands.
bool BmpCanHold(Bytes& bytes) {
  bool ok = true;
  const std::int64_t dataOffset = bytes.Le32(10, ok);
  const std::int64_t infoSize = bytes.Le32(14, ok);
  if (!ok) return false;
  std::int64_t width, height, bitCount, compression = 0;
  if (infoSize == 12) {
    width = bytes.Le16(18, ok);
    height = bytes.Le16(20, ok);
    bitCount = bytes.Le16(24, ok);
  } else {
    width = bytes.Le32(18, ok);
    height = bytes.Le32(22, ok);
    if (height >= std::int64_t{1} << 31) height = (std::int64_t{1} << 32) - height;  // top-down rows
    bitCount = bytes.Le16(28, ok);
    if (infoSize >= 20) compression = bytes.Le32(30, ok);
  }
  if (!ok) return false;
  // Run lengths (1, 2) and embedded JPEG or PNG (4, 5) have no least size.
  if (compression != 0 && compression != 3 && compression != 6) return true;
  if (width <= 0 || height <= 0 || bitCount <= 0) return true;  // the decoder's to refuse
  const Wide stride = (Wide(static_cast<std::uint64_t>(width)) * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
  const Wide start = static_cast<Wide>(std::max<std::int64_t>(dataOffset, 14 + infoSize));
  return static_cast<Wide>(bytes.Size()) >= start + stride * static_cast<std::uint64_t>(height - 1);
}

}  // namespace

bool EncodedBytesCanHold(const EncodedReader& read, std::int64_t size, int width, int height) {
  if (width <= 0 || height <= 0 || size < 0) return true;
  Bytes bytes(read, size);
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return PngCanHold(bytes, width, height);
  if (StartsWith(bytes, "\xFF\xD8", 2)) return JpegCanHold(bytes, width, height);
  if (StartsWith(bytes, "GIF8", 4)) return GifCanHold(bytes, width, height);
  if (StartsWith(bytes, "BM", 2)) return BmpCanHold(bytes);
  return true;
}

bool EncodedScreenSize(const EncodedReader& read, std::int64_t size, int& width, int& height) {
  Bytes bytes(read, size);
  if (!StartsWith(bytes, "GIF8", 4)) return false;
  bool ok = true;
  width = static_cast<int>(bytes.Le16(6, ok));
  height = static_cast<int>(bytes.Le16(8, ok));
  return ok && width > 0 && height > 0;
}

}  // namespace platform::detail
