// Writing a PNG in one pass: the header, the resolution, the pixels
// deflated a band at a time into IDAT chunks, the end. Nothing is read back.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "imaging/ImageFiles.h"
#include "imaging/ImagingResult.h"

namespace imaging {
namespace {

// The size of one IDAT chunk's data as the pixels are deflated.
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

void PutBigEndian(std::uint32_t value, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

class ChunkWriter {
 public:
  explicit ChunkWriter(std::FILE* file) : file_(file) {}
  bool Write(const char* type, const std::uint8_t* data, std::size_t length) {
    std::uint8_t head[8];
    PutBigEndian(static_cast<std::uint32_t>(length), head);
    std::copy(type, type + 4, head + 4);
    // The standard's CRC of the type, then of the data.
    uLong crc = crc32(0, head + 4, 4);
    if (length > 0) crc = crc32(crc, data, static_cast<uInt>(length));
    std::uint8_t tail[4];
    PutBigEndian(static_cast<std::uint32_t>(crc), tail);
    return Put(head, 8) && (length == 0 || Put(data, length)) && Put(tail, 4);
  }
  bool Put(const std::uint8_t* bytes, std::size_t length) {
    return std::fwrite(bytes, 1, length, file_) == length;
  }

 private:
  std::FILE* file_;
};

// What one stored row holds: the colour type and bit depth of the header,
// and the bytes of one row without its filter byte.
struct RowForm {
  std::uint8_t colourType = 2;
  std::uint8_t bitDepth = 8;
  int channels = 3;  // bytes a pixel for the filter (1 for palettes)
  std::size_t rowBytes = 0;
};

RowForm FormOf(const platform::Image& image) {
  RowForm form;
  const auto width = static_cast<std::size_t>(image.Width());
  if (image.Bpp() == 32 && image.HasAlpha()) {
    form.colourType = 6;
    form.channels = 4;
  } else if (image.Bpp() <= 8) {
    form.colourType = 3;
    form.bitDepth = static_cast<std::uint8_t>(image.Bpp());
    form.channels = 1;
  }
  form.rowBytes = image.Bpp() == 1 ? (width + 7) / 8 : width * static_cast<std::size_t>(form.channels);
  return form;
}

// Row y in the stored form after its filter byte: RGB(A) from B,G,R(,A);
// palettes as they are. Colour rows are filtered by their left neighbour
// (PNG's Sub), which turns the page's flat runs into zeros.
void StoredRow(const platform::Image& image, int y, const RowForm& form, std::uint8_t* out) {
  const std::uint8_t* p = image.Row(y);
  if (form.colourType == 3) {
    out[-1] = 0;
    std::copy(p, p + form.rowBytes, out);
    return;
  }
  out[-1] = 1;
  const int step = image.Bpp() / 8;
  const int channels = form.channels;
  std::uint8_t last[4] = {0, 0, 0, 0};
  for (int x = 0; x < image.Width(); ++x, p += step, out += channels) {
    const std::uint8_t px[4] = {p[2], p[1], p[0], channels == 4 ? p[3] : std::uint8_t{0}};
    for (int c = 0; c < channels; ++c) {
      out[c] = static_cast<std::uint8_t>(px[c] - last[c]);
      last[c] = px[c];
    }
  }
}

int WritePixels(const platform::Image& image, const RowForm& form, int level, ChunkWriter& chunks) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) return kResultNoMemory;
  std::vector<std::uint8_t> row, out;
  try {
    row.resize(form.rowBytes + 1);
    out.resize(kChunkBytes);
  } catch (const std::bad_alloc&) {
    deflateEnd(&stream);
    return kResultNoMemory;
  }
  int result = kResultOk;
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  for (int y = 0; y <= image.Height() && result == kResultOk; ++y) {
    const bool last = y == image.Height();
    if (!last) {
      StoredRow(image, y, form, row.data() + 1);
      stream.next_in = row.data();
      stream.avail_in = static_cast<uInt>(row.size());
    }
    for (;;) {
      const int z = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      if (z == Z_STREAM_ERROR) {
        result = kResultCannotWrite;
        break;
      }
      const bool full = stream.avail_out == 0;
      if (full || (last && z == Z_STREAM_END)) {
        if (!chunks.Write("IDAT", out.data(), out.size() - stream.avail_out)) {
          result = kResultCannotWrite;
          break;
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
      }
      if (last ? z == Z_STREAM_END : (stream.avail_in == 0 && !full)) break;
    }
  }
  deflateEnd(&stream);
  return result;
}

}  // namespace

int WritePngFile(const platform::Image& image, int dpi, std::FILE* file, int level) {
  if (image.IsNull()) return kResultBadImage;
  const std::int64_t ppm = DpiToPixelsPerMetre(dpi);
  if (ppm < 0) return kResultBadValue;
  const RowForm form = FormOf(image);
  ChunkWriter chunks(file);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t header[13] = {};
  PutBigEndian(static_cast<std::uint32_t>(image.Width()), header);
  PutBigEndian(static_cast<std::uint32_t>(image.Height()), header + 4);
  header[8] = form.bitDepth;
  header[9] = form.colourType;
  std::uint8_t phys[9];
  PutBigEndian(static_cast<std::uint32_t>(ppm), phys);
  PutBigEndian(static_cast<std::uint32_t>(ppm), phys + 4);
  phys[8] = 1;  // the unit: the metre
  if (!chunks.Put(kSignature, sizeof kSignature) || !chunks.Write("IHDR", header, sizeof header) ||
      !chunks.Write("pHYs", phys, sizeof phys))
    return kResultCannotWrite;
  if (form.colourType == 3) {
    std::vector<std::uint8_t> palette;
    const std::size_t entries = std::size_t{1} << image.Bpp();
    for (std::size_t i = 0; i < entries; ++i) {
      const platform::Bgra c = i < image.Palette().size() ? image.Palette()[i] : platform::Bgra{};
      palette.insert(palette.end(), {c.r, c.g, c.b});
    }
    if (!chunks.Write("PLTE", palette.data(), palette.size())) return kResultCannotWrite;
  }
  if (const int rc = WritePixels(image, form, level, chunks); rc != kResultOk) return rc;
  return chunks.Write("IEND", nullptr, 0) ? kResultOk : kResultCannotWrite;
}

}  // namespace imaging
