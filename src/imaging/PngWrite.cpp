// Writing a PNG in one pass: the header, the resolution, the pixels
// deflated as their rows come (a whole picture, or a page a band of rows at
// a time) into IDAT chunks, the end. Nothing is read back.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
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

}  // namespace

PngRowWriter::PngRowWriter(std::FILE* file, int level) : file_(file), level_(level) {}

PngRowWriter::~PngRowWriter() {
  if (stream_ != nullptr) deflateEnd(stream_.get());
}

int PngRowWriter::Begin(const platform::Image& like, int height, int dpi) {
  if (like.IsNull() || height <= 0 || stream_ != nullptr) return kResultBadImage;
  const std::int64_t ppm = DpiToPixelsPerMetre(dpi);
  if (ppm < 0) return kResultBadValue;
  const RowForm form = FormOf(like);
  width_ = like.Width();
  bpp_ = like.Bpp();
  hasAlpha_ = like.HasAlpha();
  rowsLeft_ = height;
  ChunkWriter chunks(file_);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t header[13] = {};
  PutBigEndian(static_cast<std::uint32_t>(width_), header);
  PutBigEndian(static_cast<std::uint32_t>(height), header + 4);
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
    const std::size_t entries = std::size_t{1} << like.Bpp();
    for (std::size_t i = 0; i < entries; ++i) {
      const platform::Bgra c = i < like.Palette().size() ? like.Palette()[i] : platform::Bgra{};
      palette.insert(palette.end(), {c.r, c.g, c.b});
    }
    if (!chunks.Write("PLTE", palette.data(), palette.size())) return kResultCannotWrite;
  }
  try {
    row_.resize(form.rowBytes + 1);
    out_.resize(kChunkBytes);
    stream_ = std::make_unique<z_stream>();
  } catch (const std::bad_alloc&) {
    return kResultNoMemory;
  }
  if (deflateInit(stream_.get(), level_) != Z_OK) {
    stream_.reset();
    return kResultNoMemory;
  }
  stream_->next_out = out_.data();
  stream_->avail_out = static_cast<uInt>(out_.size());
  return kResultOk;
}

int PngRowWriter::Deflate(bool last) {
  z_stream& stream = *stream_;
  for (;;) {
    const int z = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    if (z == Z_STREAM_ERROR) return kResultCannotWrite;
    const bool full = stream.avail_out == 0;
    if (full || (last && z == Z_STREAM_END)) {
      if (!ChunkWriter(file_).Write("IDAT", out_.data(), out_.size() - stream.avail_out)) return kResultCannotWrite;
      stream.next_out = out_.data();
      stream.avail_out = static_cast<uInt>(out_.size());
    }
    if (last ? z == Z_STREAM_END : (stream.avail_in == 0 && !full)) return kResultOk;
  }
}

int PngRowWriter::AddRows(const platform::Image& band, int rows) {
  if (stream_ == nullptr || band.Width() != width_ || band.Bpp() != bpp_ || band.HasAlpha() != hasAlpha_ ||
      rows < 0 || rows > band.Height() || rows > rowsLeft_)
    return kResultBadImage;
  const RowForm form = FormOf(band);
  for (int y = 0; y < rows; ++y) {
    StoredRow(band, y, form, row_.data() + 1);
    stream_->next_in = row_.data();
    stream_->avail_in = static_cast<uInt>(row_.size());
    if (const int rc = Deflate(false); rc != kResultOk) return rc;
  }
  rowsLeft_ -= rows;
  return kResultOk;
}

int PngRowWriter::Finish() {
  if (stream_ == nullptr || rowsLeft_ != 0) return kResultBadImage;
  stream_->next_in = nullptr;
  stream_->avail_in = 0;
  if (const int rc = Deflate(true); rc != kResultOk) return rc;
  deflateEnd(stream_.get());
  stream_.reset();
  return ChunkWriter(file_).Write("IEND", nullptr, 0) ? kResultOk : kResultCannotWrite;
}

int WritePngFile(const platform::Image& image, int dpi, std::FILE* file, int level) {
  if (image.IsNull()) return kResultBadImage;
  PngRowWriter writer(file, level);
  if (const int rc = writer.Begin(image, image.Height(), dpi); rc != kResultOk) return rc;
  if (const int rc = writer.AddRows(image, image.Height()); rc != kResultOk) return rc;
  return writer.Finish();
}

}  // namespace imaging
