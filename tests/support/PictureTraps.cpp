#include "support/PictureTraps.h"

#include <zlib.h>

#include <algorithm>

#include "support/PictureFiles.h"

namespace testsupport {
namespace {

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Deflates `in` on through `z`, ending with `flush`.
std::string Deflate(z_stream& z, const std::string& in, int flush) {
  std::string out;
  char buffer[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    deflate(&z, flush);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in > 0);
  return out;
}

// A PNG of that header data and zlib stream, its data in chunks of 1 MiB.
std::string Png(int width, int height, int depth, int colour, const std::string& data) {
  std::string png = "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", BigEndian32(static_cast<std::uint32_t>(width)) +
                                                              BigEndian32(static_cast<std::uint32_t>(height)) +
                                                              std::string{static_cast<char>(depth),
                                                                          static_cast<char>(colour), 0, 0, 0});
  for (std::size_t at = 0; at < data.size(); at += 1 << 20) png += PngChunk("IDAT", data.substr(at, 1 << 20));
  return png + PngChunk("IEND", "");
}

}  // namespace

std::string PngWithSurplus(int width, int height, std::int64_t surplusZeros) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    rows += '\0';
    for (int x = 0; x < width; ++x) rows += static_cast<char>(PngSurplusPixel(x, y));
  }
  z_stream z{};
  deflateInit(&z, 9);
  std::string data = Deflate(z, rows, Z_SYNC_FLUSH);
  deflateEnd(&z);
  // A mebibyte of zeros deflated by a raw deflater of its own and flushed:
  // it refers back only within itself, so it may follow any bytes, again
  // and again.
  z_stream raw{};
  deflateInit2(&raw, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  const std::string piece = Deflate(raw, std::string(std::size_t{1} << 20, '\0'), Z_SYNC_FLUSH);
  deflateEnd(&raw);
  for (std::int64_t done = 0; done < surplusZeros; done += std::int64_t{1} << 20) data += piece;
  data += std::string("\x03\x00", 2);  // an empty last block of the fixed codes
  // The check sum of the rows and the zeros: zeros leave its low half 1.
  const uLong rowsSum = adler32(1, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size()));
  const uLong zerosSum = static_cast<uLong>(surplusZeros % 65521) << 16 | 1;
  data += BigEndian32(static_cast<std::uint32_t>(adler32_combine64(rowsSum, zerosSum, surplusZeros)));
  return Png(width, height, 8, 0, data);
}

std::string PngOfZeroRows(int width, int height, int dataWidth, int dataHeight) {
  z_stream z{};
  deflateInit(&z, 9);
  const std::string row(static_cast<std::size_t>(dataWidth) * 4 + 1, '\0');
  std::string data;
  for (int y = 0; y < dataHeight; ++y) data += Deflate(z, row, y + 1 == dataHeight ? Z_FINISH : Z_NO_FLUSH);
  deflateEnd(&z);
  return Png(width, height, 8, 6, data);
}

std::string PngSizeBytes(int width, int height) {
  const std::string png = Png(width, height, 8, 6, "");
  return png.substr(kPngSizeAt, 17);
}

std::string JpegWithExifThumbnail(std::string jpeg, const std::string& thumbnail, int declared, bool zeroed) {
  // The EXIF bytes as cameras write them: a big-endian TIFF header, the
  // first directory (one entry: the orientation), then the thumbnail's
  // directory naming where it lies and its length, then the thumbnail.
  std::string tiff("MM\0\x2A\0\0\0\x08", 8);
  tiff += std::string("\0\x01\x01\x12\0\x03\0\0\0\x01\0\x01\0\0", 14) + BigEndian32(26);
  tiff += std::string("\0\x02\x02\x01\0\x04\0\0\0\x01", 10) + BigEndian32(56) + std::string("\x02\x02\0\x04\0\0\0\x01", 8) +
          BigEndian32(static_cast<std::uint32_t>(thumbnail.size())) + BigEndian32(0);
  if (zeroed) tiff.assign(tiff.size(), '\0');
  const std::string body = std::string("Exif\0\0", 6) + tiff + thumbnail;
  const std::string marker = std::string("\xFF\xE1", 2) + static_cast<char>(declared >> 8) +
                             static_cast<char>(declared) + body;
  return jpeg.insert(2, marker);
}

}  // namespace testsupport
