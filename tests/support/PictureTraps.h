#pragma once
// Picture files that trap a reader that reads past a picture's rows or
// reads a file twice: PNGs whose data goes on past their rows with
// gigabytes of zeros (a few megabytes deflated, made without holding
// them), a PNG whose header can be rewritten in place between two sizes
// its data serves alike, and a JPEG whose EXIF marker is cut short before
// its thumbnail (another picture inside its bytes).
#include <cstdint>
#include <string>

namespace testsupport {

// A PNG of 8-bit grey rows of a pattern (PngSurplusPixel) whose one zlib
// stream goes on past them with `surplusZeros` bytes of zeros (a multiple of
// 1 MiB), deflated as zlib deflates zeros, about 1,000 to 1.
std::string PngWithSurplus(int width, int height, std::int64_t surplusZeros);
// The grey of the pixel at (x, y) of those rows.
inline int PngSurplusPixel(int x, int y) { return (x * 3 + y * 5) & 0xFF; }

// An 8-bit RGBA PNG declaring `width` x `height` whose data is the zero rows
// of a `dataWidth` x `dataHeight` picture, deflated: the rows of any smaller
// picture of the same kind come first in it.
std::string PngOfZeroRows(int width, int height, int dataWidth, int dataHeight);
// Where a PNG's size lies in its file, and the bytes there (the header's
// data from its width, and the header's check sum) that declare another
// size of an 8-bit RGBA picture.
inline constexpr std::size_t kPngSizeAt = 16;
std::string PngSizeBytes(int width, int height);

// The JPEG with an EXIF marker put after its start that holds `thumbnail`
// (a JPEG of its own, as cameras store one), its length field `declared`:
// the whole marker (8 + 56 + the thumbnail's bytes), or cut short so that
// it ends inside its own bytes. `zeroed`: the EXIF directories before the
// thumbnail are zeros (else as cameras write them).
std::string JpegWithExifThumbnail(std::string jpeg, const std::string& thumbnail, int declared, bool zeroed);

}  // namespace testsupport
