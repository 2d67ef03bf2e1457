#include "platform/pictures/detail/DeflateWalk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace platform::detail {
namespace {

constexpr int kMostBits = 15;  // the longest code
constexpr int kFastBits = 10;  // codes this long or shorter are found in one look
// The source's bytes taken at a time: the walk holds no more than these
// (and a few bits) ahead of where it has walked.
constexpr std::size_t kBuffer = 4096;

// Lengths 257..285 and distances 0..29: their least values and extra bits.
constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A canonical Huffman code: a table for codes of up to kFastBits bits (the
// symbol and its length, 0 where a longer code begins), and the counts and
// symbols in code order for the longer ones.
struct HuffmanCode {
  std::array<std::uint16_t, 1 << kFastBits> fast{};
  std::array<int, kMostBits + 1> count{};
  std::array<std::uint16_t, 288> symbols{};

  // From the lengths of `n` symbols (0: not in the code). False where the
  // lengths over-subscribe the code, or leave it incomplete (but for a
  // single code of one bit where `oneBitTaken`), as zlib refuses them.
  bool Build(const std::uint8_t* lengths, int n, bool oneBitTaken) {
    count.fill(0);
    fast.fill(0);
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1, longest = 0;
    for (int len = 1; len <= kMostBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
      if (count[len] > 0) longest = len;
    }
    if (left > 0 && !(oneBitTaken && longest == 1)) return false;
    std::array<int, kMostBits + 2> offset{};
    for (int len = 1; len <= kMostBits; ++len) offset[len + 1] = offset[len] + count[len];
    std::array<int, kMostBits + 1> next{};
    for (int len = 1, code = 0; len <= kMostBits; ++len) {
      code = (code + count[len - 1]) << 1;
      next[len] = code;
    }
    for (int s = 0; s < n; ++s) {
      const int len = lengths[s];
      if (len == 0) continue;
      symbols[static_cast<std::size_t>(offset[len]++)] = static_cast<std::uint16_t>(s);
      const int code = next[len]++;
      if (len > kFastBits) continue;
      int reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
      for (int i = reversed; i < (1 << kFastBits); i += 1 << len)
        fast[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(s << 4 | len);
    }
    return true;
  }
};

class DeflateWalker {
 public:
  explicit DeflateWalker(const DeflateSource& source) : source_(source) {}

  DeflateWalkEnd Run(std::int64_t most, std::int64_t mostSymbols, std::int64_t mostBlocks) {
    using Kind = DeflateWalkEnd::Kind;
    bytes_ = most;
    if (!Header()) return {Kind::kBroken, 0};
    for (std::int64_t blocks = 0; blocks < mostBlocks; ++blocks) {
      const bool last = Take(1) == 1;
      const std::uint32_t type = Take(2);
      bool ok = false;
      if (type == 0) ok = Stored();
      if (type == 1) ok = Fixed() && Symbols(mostSymbols);
      if (type == 2) ok = Dynamic() && Symbols(mostSymbols);
      if (output_ > most) return {Kind::kPast, output_};
      if (!ok || overrun_ || Overrun()) return {Kind::kBroken, output_};
      if (last) return {Kind::kEnded, output_};
    }
    return {Kind::kBroken, output_};
  }

 private:
  // At least 56 bits held, zeros past the stream's end (`overrun_` is set
  // once any of those is taken): eight bytes at a time where the buffer
  // holds them.
  void Refill() {
    if (end_ - at_ >= 8) {
      std::uint64_t word;
      std::memcpy(&word, buffer_.data() + at_, 8);
      bits_ |= word << held_;
      at_ += static_cast<std::size_t>((63 - held_) >> 3);
      held_ |= 56;
      return;
    }
    while (held_ <= 56) {
      if (at_ == end_) {
        end_ = source_(buffer_.data(), buffer_.size());
        at_ = 0;
        if (end_ == 0) {  // a byte of zeros past the end
          held_ += 8;
          ++beyond_;
          continue;
        }
        if (end_ >= 8) return Refill();
      }
      bits_ |= std::uint64_t{buffer_[at_++]} << held_;
      held_ += 8;
    }
  }
  void Drop(int n) {
    bits_ >>= n;
    held_ -= n;
  }
  // Whether bits past the stream's end were taken.
  bool Overrun() const { return beyond_ > 0 && held_ < 8 * beyond_; }
  // The next n bits (at most 16), the buffer refilled first where it holds
  // fewer.
  std::uint32_t Take(int n) {
    if (n == 0) return 0;
    if (held_ < n) Refill();
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    Drop(n);
    return value;
  }

  // Deflate, a window of at most 32 KiB, no preset dictionary.
  bool Header() {
    const std::uint32_t cmf = Take(8), flg = Take(8);
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf << 8 | flg) % 31 == 0 && (flg & 0x20) == 0 && !Overrun();
  }

  bool Stored() {
    Drop(held_ % 8);
    const std::uint32_t length = Take(16), complement = Take(16);
    if (length != (~complement & 0xFFFF)) return false;
    // Its bytes passed over: those held first, then the source's (the bits
    // read ahead of them let go).
    std::int64_t left = length;
    for (; left > 0 && held_ >= 8; --left) Drop(8);
    if (Overrun()) return false;
    if (left > 0) bits_ = 0;
    while (left > 0 && !overrun_) {
      if (at_ == end_) {
        end_ = source_(buffer_.data(), buffer_.size());
        at_ = 0;
        if (end_ == 0) overrun_ = true;
        continue;
      }
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(end_ - at_)));
      at_ += n;
      left -= static_cast<std::int64_t>(n);
    }
    output_ += length;
    return true;
  }

  bool Fixed() {
    std::array<std::uint8_t, 288> lengths{};
    for (int s = 0; s < 288; ++s) lengths[static_cast<std::size_t>(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::array<std::uint8_t, 32> distances{};
    distances.fill(5);  // 30 and 31 are no distance (taken as none when met)
    return literals_.Build(lengths.data(), 288, false) && distances_.Build(distances.data(), 32, false);
  }

  bool Dynamic() {
    const int literals = static_cast<int>(Take(5)) + 257, distances = static_cast<int>(Take(5)) + 1;
    const int codes = static_cast<int>(Take(4)) + 4;
    if (literals > 286 || distances > 30) return false;
    constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> codeLengths{};
    for (int i = 0; i < codes; ++i) codeLengths[static_cast<std::size_t>(kOrder[static_cast<std::size_t>(i)])] =
                                        static_cast<std::uint8_t>(Take(3));
    HuffmanCode lengthCode;
    if (!lengthCode.Build(codeLengths.data(), 19, false)) return false;
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (int i = 0; i < literals + distances;) {
      Refill();
      const int symbol = Decode(lengthCode);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      int repeat = 0;
      std::uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) return false;
        value = lengths[static_cast<std::size_t>(i - 1)];
        repeat = 3 + static_cast<int>(Take(2));
      } else {
        repeat = symbol == 17 ? 3 + static_cast<int>(Take(3)) : 11 + static_cast<int>(Take(7));
      }
      if (i + repeat > literals + distances) return false;
      while (repeat-- > 0) lengths[static_cast<std::size_t>(i++)] = value;
    }
    if (lengths[256] == 0) return false;  // no end of block
    if (!literals_.Build(lengths.data(), literals, true)) return false;
    // A code of no distances at all is taken (the block then holds no match).
    const std::uint8_t* distanceLengths = lengths.data() + literals;
    bool any = false;
    for (int i = 0; i < distances; ++i) any = any || distanceLengths[i] != 0;
    if (!any) {
      distances_.count.fill(0);
      distances_.fast.fill(0);
      return true;
    }
    return distances_.Build(distanceLengths, distances, true);
  }

  // The next symbol of the code, or -1 where the bits are no code of it
  // (at least kMostBits bits held).
  int Decode(const HuffmanCode& code) {
    const std::uint16_t entry = code.fast[static_cast<std::size_t>(bits_ & ((1u << kFastBits) - 1))];
    if (entry != 0) {
      Drop(entry & 15);
      return entry >> 4;
    }
    // A longer code: walked a bit at a time, in canonical order.
    int value = 0, first = 0, index = 0;
    for (int len = 1; len <= kMostBits; ++len) {
      value |= static_cast<int>(bits_ & 1);
      Drop(1);
      const int count = code.count[static_cast<std::size_t>(len)];
      if (value - count < first) return code.symbols[static_cast<std::size_t>(index + value - first)];
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    return -1;
  }

  // A block's symbols to its end. A refill holds three literals, or a
  // whole match: its code (15 bits), its length's extra bits (5), its
  // distance's code (15) and extra bits (13).
  bool Symbols(std::int64_t mostSymbols) {
    for (;;) {
      if (symbols_ > mostSymbols || Overrun()) return false;
      Refill();
      int symbol = 0;
      for (int literal = 0; literal < 3; ++literal) {
        ++symbols_;
        symbol = Decode(literals_);
        if (symbol >= 256 || symbol < 0) break;
        ++output_;
      }
      if (symbol < 256) {
        if (symbol < 0) return false;
        continue;
      }
      if (symbol == 256) return true;
      Refill();
      const auto k = static_cast<std::size_t>(symbol - 257);
      if (k >= kLengthBase.size()) return false;
      const int length = kLengthBase[k] + static_cast<int>(Bits(kLengthExtra[k]));
      const int d = Decode(distances_);
      if (d < 0 || d >= 30) return false;
      const auto j = static_cast<std::size_t>(d);
      const std::int64_t distance = kDistanceBase[j] + static_cast<std::int64_t>(Bits(kDistanceExtra[j]));
      if (distance > output_) return false;  // before the stream's start
      output_ += length;
      // Past the bytes asked for: what follows does not matter.
      if (output_ > bytes_) return true;
    }
  }
  // The next n bits of those held.
  std::uint32_t Bits(int n) {
    const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
    Drop(n);
    return value;
  }

  const DeflateSource& source_;
  std::array<std::uint8_t, kBuffer> buffer_{};
  std::size_t at_ = 0, end_ = 0;
  std::uint64_t bits_ = 0;
  int held_ = 0;
  int beyond_ = 0;  // bytes of zeros taken in past the end
  bool overrun_ = false;
  std::int64_t output_ = 0, symbols_ = 0;
  std::int64_t bytes_ = 0;
  HuffmanCode literals_, distances_;
};

}  // namespace

DeflateWalkEnd WalkDeflate(const DeflateSource& source, std::int64_t most, std::int64_t mostSymbols,
                           std::int64_t mostBlocks) {
  DeflateWalker walk(source);
  return walk.Run(most, mostSymbols, mostBlocks);
}

}  // namespace platform::detail
