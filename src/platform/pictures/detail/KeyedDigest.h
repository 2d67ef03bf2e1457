#pragma once
// Private to the picture gate and CodecStream: a digest of bytes under a key
// drawn once for the process (SipHash-1-3), so that bytes read again can be
// held to the bytes the gate judged: no file can be made to give other
// bytes of the same digest without knowing the key.
#include <cstddef>
#include <cstdint>

namespace platform::detail {

std::uint64_t KeyedDigest(const void* bytes, std::size_t n);

}  // namespace platform::detail
