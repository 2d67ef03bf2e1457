#pragma once
// Whether a picture file's bytes could hold the picture its header
// declares. A file cut short (or made to look large) declares a size its
// data cannot fill: such a picture is damaged, not too large for memory,
// and is known to be before any pixel is allocated. Each format's data has
// a least size for a picture of a given size (PNG: what deflate's best ratio
// leaves of its rows; JPEG: a bit per 8 x 8 block; GIF: what its codes can
// spell at best; BMP: its rows as they stand). Formats whose data has no
// such bound (run-length BMP, arithmetic-coded JPEG, the system codec's
// other formats) always can.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::detail {

// Reads up to n bytes at an offset of the encoded picture; answers the count
// read (short only at its end).
using EncodedReader = std::function<std::size_t(std::int64_t offset, void* out, std::size_t n)>;

// Whether `size` encoded bytes, read through `read`, can hold a picture of
// width x height (the size its header declared to the codec).
bool EncodedBytesCanHold(const EncodedReader& read, std::int64_t size, int width, int height);

// The size a picture decodes to where its header says more than the codec
// tells beforehand: a GIF's screen (the codec tells its first picture's
// size, and decodes onto the screen). False for other formats and for a
// screen of no size.
bool EncodedScreenSize(const EncodedReader& read, std::int64_t size, int& width, int& height);

}  // namespace platform::detail
