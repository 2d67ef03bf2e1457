/*
 * Hashes bytes to 64 bits with SipHash under a key drawn once per process: each full 8-byte word
 * gets one mixing round, the leftover bytes and the length make a last word, and three rounds
 * finish it.
 */
#include "platform/pictures/detail/KeyedDigest.h"

#include <array>
#include <cstring>
#include <random>

namespace platform::detail {
namespace {

// b must lie in 1 to 63; every call here passes 13 to 32.
std::uint64_t RotateLeft(std::uint64_t x, int b) { return x << b | x >> (64 - b); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = RotateLeft(v1, 13) ^ v0;
    v0 = RotateLeft(v0, 32);
    v2 += v3;
    v3 = RotateLeft(v3, 16) ^ v2;
    v0 += v3;
    v3 = RotateLeft(v3, 21) ^ v0;
    v2 += v1;
    v1 = RotateLeft(v1, 17) ^ v2;
    v2 = RotateLeft(v2, 32);
  }
  void Take(std::uint64_t m) {
    v3 ^= m;
    Round();
    v0 ^= m;
  }
};

const std::array<std::uint64_t, 2>& Key() {
  // Made on first call only; two 32-bit draws fill each 64-bit word.
  static const std::array<std::uint64_t, 2> key = [] {
    std::random_device device;
    std::array<std::uint64_t, 2> k{};
    for (std::uint64_t& word : k) word = std::uint64_t{device()} << 32 | device();
    return k;
  }();
  return key;
}

}  // namespace

std::uint64_t KeyedDigest(const void* bytes, std::size_t n) {
  const auto& key = Key();
  SipState s{key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull, key[0] ^ 0x6c7967656e657261ull,
          key[1] ^ 0x7465646279746573ull};
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, in + i, 8);
    s.Take(m);
  }
  // The length's low byte tops the last word, with the 0 to 7 leftover bytes below it; with n =
  // 11, bytes 8 to 10 fill its low three bytes.
  std::uint64_t last = std::uint64_t{n & 0xFF} << 56;
  for (std::size_t j = 0; i + j < n; ++j) last |= std::uint64_t{in[i + j]} << (8 * j);
  s.Take(last);
  s.v2 ^= 0xFF;
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace platform::detail
