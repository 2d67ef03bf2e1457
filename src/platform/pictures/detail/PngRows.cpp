#include "platform/pictures/detail/PngRows.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::detail {
namespace {

// A stored block's most bytes; each is handed over in a data chunk of its own:
// its length and name (8 bytes), the block's header (5), its bytes, the
// chunk's check sum (4).
constexpr std::int64_t kBlock = 65535;
constexpr std::int64_t kBlockChunk = 17 + kBlock;
// Before the blocks, a chunk of the zlib header alone (8 + 2 + 4 bytes);
// after them, one of the rows' check sum (8 + 4 + 4).
constexpr std::int64_t kHeadChunk = 14, kTailChunk = 16;
// The zlib header handed over: deflate, a 32 KiB window, no dictionary.
constexpr unsigned char kZlibHeader[2] = {0x78, 0x01};

std::uint32_t Crc(std::uint32_t crc, const void* bytes, std::size_t n) { return libdeflate_crc32(crc, bytes, n); }

void PutBe32(unsigned char* to, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A stored block's header: whether it is the last, its length and that
// length's complement.
void BlockHeader(bool last, std::int64_t size, unsigned char* to) {
  to[0] = static_cast<unsigned char>(last ? 1 : 0);
  to[1] = static_cast<unsigned char>(size);
  to[2] = static_cast<unsigned char>(size >> 8);
  to[3] = static_cast<unsigned char>(~size);
  to[4] = static_cast<unsigned char>(~size >> 8);
}

// A whole data chunk holding `data` (a few bytes: the zlib header, or the
// rows' check sum).
std::array<unsigned char, 16> SmallChunk(const unsigned char* data, int n) {
  std::array<unsigned char, 16> chunk{};
  PutBe32(chunk.data(), static_cast<std::uint32_t>(n));
  std::memcpy(chunk.data() + 4, "IDAT", 4);
  std::memcpy(chunk.data() + 8, data, static_cast<std::size_t>(n));
  PutBe32(chunk.data() + 8 + n, Crc(0, chunk.data() + 4, static_cast<std::size_t>(4 + n)));
  return chunk;
}

}  // namespace

std::int64_t GivenPngRowsLength(std::int64_t rowBytes) {
  const std::int64_t blocks = (rowBytes + kBlock - 1) / kBlock;
  return kHeadChunk + 17 * blocks + rowBytes + kTailChunk;
}

// The file's data run read a window at a time, chunk by chunk (each checked
// to be a data chunk, its check sum checked once read), its data inflated.
class GivenPngRows::Inflater {
 public:
  Inflater(const EncodedReader& read, const PngRun& run) : read_(read), run_(run), at_(run.from) {
    inflateInit2(&z_, -15);  // the header is read here; the window the codec's reader allows
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // The next n bytes of rows into `out`; false, with why, where the data
  // cannot make them.
  bool Fill(char* out, std::int64_t n, std::string& damage) {
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(n);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0 && !Feed(damage)) return false;
      if (z_.avail_in == 0) continue;  // the zlib header took the bytes fed
      const int ret = inflate(&z_, Z_NO_FLUSH);
      if (ret == Z_STREAM_END && z_.avail_out > 0) return Fail("its data ends before its rows", damage);
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
        return Fail("its data does not inflate to its rows", damage);
    }
    return true;
  }

  // Once the rows are made: the rest of the chunk they end in read, for its
  // check sum (what follows is never inflated).
  bool Finish(std::string& damage) {
    while (at_ < dataEnd_)
      if (!Take(dataEnd_ - at_, damage)) return false;
    return CloseChunk(damage);
  }

 private:
  static bool Fail(const char* why, std::string& damage) {
    damage = why;
    return false;
  }

  // The file's bytes at at_ in the window; false where the file ends.
  bool Load() {
    if (at_ >= windowAt_ && at_ < windowAt_ + held_) return true;
    windowAt_ = at_;
    held_ = static_cast<std::int64_t>(
        read_(at_, window_.data(), static_cast<std::size_t>(std::min<std::int64_t>(kWindow, run_.end - at_))));
    return held_ > 0;
  }
  // Up to `most` bytes of the chunk's data from at_, added to its check sum
  // and handed to the inflater; false where the file ends first.
  bool Take(std::int64_t most, std::string& damage) {
    if (!Load()) return Fail("its data is cut short", damage);
    const std::int64_t n = std::min(most, windowAt_ + held_ - at_);
    const unsigned char* from = window_.data() + (at_ - windowAt_);
    crc_ = Crc(crc_, from, static_cast<std::size_t>(n));
    z_.next_in = const_cast<Bytef*>(from);
    z_.avail_in = static_cast<uInt>(n);
    at_ += n;
    return true;
  }
  // `n` bytes from at_ (a chunk's length and name, or its check sum).
  bool ReadSmall(unsigned char* out, int n) {
    for (int i = 0; i < n; ++i, ++at_) {
      if (at_ >= run_.end || !Load()) return false;
      out[i] = window_[static_cast<std::size_t>(at_ - windowAt_)];
    }
    return true;
  }
  // The chunk whose data ended at at_: its check sum, which the file must
  // hold (a chunk the file's end cuts is damaged, as the codec finds it).
  bool CloseChunk(std::string& damage) {
    if (dataEnd_ < 0) return true;
    unsigned char stored[4];
    if (cut_ || !ReadSmall(stored, 4)) return Fail("its data is cut short", damage);
    if ((std::uint32_t{stored[0]} << 24 | std::uint32_t{stored[1]} << 16 | std::uint32_t{stored[2]} << 8 | stored[3]) != crc_)
      return Fail("a data chunk's check sum is wrong", damage);
    dataEnd_ = -1;
    return true;
  }
  // The next chunk of the run entered: a data chunk, or the file changed.
  bool EnterChunk(std::string& damage) {
    unsigned char head[8];
    if (at_ + 8 > run_.end || !ReadSmall(head, 8)) return Fail("its data ends before its rows", damage);
    if (std::memcmp(head + 4, "IDAT", 4) != 0 || (head[0] & 0x80) != 0)
      return Fail("it changed while it was read", damage);
    const std::int64_t length =
        std::int64_t{head[0]} << 24 | std::int64_t{head[1]} << 16 | std::int64_t{head[2]} << 8 | head[3];
    cut_ = at_ + length + 4 > run_.end;
    dataEnd_ = std::min(at_ + length, run_.end);
    crc_ = Crc(0, "IDAT", 4);
    return true;
  }
  // Bytes of data handed to the inflater (the zlib header first read here).
  bool Feed(std::string& damage) {
    while (dataEnd_ < 0 || at_ == dataEnd_)
      if (!CloseChunk(damage) || !EnterChunk(damage)) return false;
    if (!Take(dataEnd_ - at_, damage)) return false;
    while (headerHeld_ < 2 && z_.avail_in > 0) {
      header_[headerHeld_++] = *z_.next_in++;
      --z_.avail_in;
    }
    // Deflate, a window of at most 32 KiB, no preset dictionary, its check
    // bits right: what the codec's zlib takes.
    if (headerHeld_ == 2 && !headerChecked_) {
      headerChecked_ = true;
      if ((header_[0] & 0x0F) != 8 || (header_[0] >> 4) > 7 || (header_[0] << 8 | header_[1]) % 31 != 0 ||
          (header_[1] & 0x20) != 0)
        return Fail("its data is not a zlib stream", damage);
    }
    return true;
  }

  static constexpr std::int64_t kWindow = 64 * 1024;
  const EncodedReader& read_;
  PngRun run_;
  z_stream z_{};
  std::vector<unsigned char> window_ = std::vector<unsigned char>(kWindow);
  std::int64_t windowAt_ = 0, held_ = 0;
  std::int64_t at_ = 0;        // the next byte of the file read
  std::int64_t dataEnd_ = -1;  // where the chunk entered's data ends; -1 between chunks
  bool cut_ = false;
  std::uint32_t crc_ = 0;
  unsigned char header_[2] = {};
  int headerHeld_ = 0;
  bool headerChecked_ = false;
};

GivenPngRows::GivenPngRows(const EncodedReader& read, const PngRun& run)
    : read_(read), run_(run), payload_(static_cast<std::size_t>(kBlock)) {}

GivenPngRows::~GivenPngRows() = default;

std::int64_t GivenPngRows::Blocks() const { return (run_.rowBytes + kBlock - 1) / kBlock; }

bool GivenPngRows::Make(std::int64_t block) {
  if (!damage_.empty()) return false;
  if (block == made_) return true;
  // Read again from the start where the codec goes back (it reads on).
  if (inflater_ == nullptr || block < made_) {
    inflater_ = std::make_unique<Inflater>(read_, run_);
    made_ = -1;
    adler_ = 1;
  }
  while (made_ < block) {
    const std::int64_t k = made_ + 1;
    const std::int64_t n = std::min(kBlock, run_.rowBytes - k * kBlock);
    if (!inflater_->Fill(payload_.data(), n, damage_)) return false;
    made_ = k;
    adler_ = libdeflate_adler32(adler_, payload_.data(), static_cast<std::size_t>(n));
    unsigned char head[9] = {'I', 'D', 'A', 'T'};
    BlockHeader(k + 1 == Blocks(), n, head + 4);
    payloadCrc_ = Crc(Crc(0, head, sizeof head), payload_.data(), static_cast<std::size_t>(n));
    if (k + 1 == Blocks() && !inflater_->Finish(damage_)) return false;
  }
  return true;
}

std::int64_t GivenPngRows::Read(std::int64_t at, char* out, std::int64_t n) {
  const std::int64_t blocksEnd = kHeadChunk + 17 * Blocks() + run_.rowBytes;
  std::int64_t done = 0;
  while (done < n) {
    const std::int64_t pos = at + done;
    std::int64_t run = 0;
    if (pos < kHeadChunk) {
      const auto head = SmallChunk(kZlibHeader, 2);
      run = std::min(n - done, kHeadChunk - pos);
      std::memcpy(out + done, head.data() + pos, static_cast<std::size_t>(run));
    } else if (pos < blocksEnd) {
      const std::int64_t block = (pos - kHeadChunk) / kBlockChunk, into = (pos - kHeadChunk) % kBlockChunk;
      if (!Make(block)) break;
      const std::int64_t size = std::min(kBlock, run_.rowBytes - block * kBlock);
      unsigned char frame[13];
      PutBe32(frame, static_cast<std::uint32_t>(5 + size));
      std::memcpy(frame + 4, "IDAT", 4);
      BlockHeader(block + 1 == Blocks(), size, frame + 8);
      unsigned char crc[4];
      PutBe32(crc, payloadCrc_);
      if (into < 13) {
        run = std::min(n - done, 13 - into);
        std::memcpy(out + done, frame + into, static_cast<std::size_t>(run));
      } else if (into < 13 + size) {
        run = std::min(n - done, 13 + size - into);
        std::memcpy(out + done, payload_.data() + (into - 13), static_cast<std::size_t>(run));
      } else {
        run = std::min(n - done, 17 + size - into);
        std::memcpy(out + done, crc + (into - 13 - size), static_cast<std::size_t>(run));
      }
    } else if (pos < blocksEnd + kTailChunk) {
      if (!Make(Blocks() - 1)) break;
      unsigned char adler[4];
      PutBe32(adler, adler_);
      const auto tail = SmallChunk(adler, 4);
      run = std::min(n - done, blocksEnd + kTailChunk - pos);
      std::memcpy(out + done, tail.data() + (pos - blocksEnd), static_cast<std::size_t>(run));
    } else {
      break;
    }
    done += run;
  }
  return done;
}

}  // namespace platform::detail
