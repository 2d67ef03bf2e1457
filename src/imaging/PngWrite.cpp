// Writing a PNG in one pass: the header, the resolution, the pixels
// filtered and deflated as their rows come (a whole picture, or a page a
// band of rows at a time) into IDAT chunks, the end. Nothing is read back.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "imaging/ImageFiles.h"
#include "imaging/ImagingResult.h"

namespace imaging {
namespace {

// The size of one IDAT chunk's data as the pixels are deflated.
constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

// How the filtered rows are deflated: zlib's level 6 (the usual PNG
// writers' default, whose sizes pictures kept before) with its search for
// earlier matches cut to 64 candidates and lazy matching to matches below
// 8 bytes. On line drawings and photographs that keeps the files within a
// few percent of level 6's in about half its time; the faster levels leave
// photographs and hard-edged drawings 5 to 15 % larger
// (bench/imaging/PngWriteBench.cpp).
constexpr struct {
  int level = 6;
  int goodLength = 8, lazyLength = 8, niceLength = 128, chainLength = 64;
} kDeflate;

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

// Row y in the stored form, before any filter: RGB(A) from B,G,R(,A);
// palettes as they are.
void StoredRow(const platform::Image& image, int y, const RowForm& form, std::uint8_t* out) {
  const std::uint8_t* p = image.Row(y);
  if (form.colourType == 3) {
    std::copy(p, p + form.rowBytes, out);
    return;
  }
  const int step = image.Bpp() / 8;
  if (form.channels == 4) {
    for (int x = 0; x < image.Width(); ++x, p += step, out += 4) {
      out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
    }
  } else {
    for (int x = 0; x < image.Width(); ++x, p += step, out += 3) {
      out[0] = p[2], out[1] = p[1], out[2] = p[0];
    }
  }
}

// PNG's five filters of a row: each byte less its prediction from the byte
// a pixel to the left (a), the one above (b) and the one above that (c),
// all unfiltered; bytes left of the row predict as zeros.
enum Filter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilters };

inline int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Fills out[0, n) with the row filtered by `filter`.
void FilterBy(Filter filter, const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t n,
              std::size_t step, std::uint8_t* __restrict out) {
  const std::size_t first = std::min(step, n);
  switch (filter) {
    case kNone:
      std::copy(row, row + n, out);
      return;
    case kSub:
      std::copy(row, row + first, out);
      for (std::size_t i = first; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - step]);
      return;
    case kUp:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      return;
    case kAverage:
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i] / 2);
      for (std::size_t i = first; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - step] + above[i]) >> 1));
      return;
    case kPaeth:
      for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      for (std::size_t i = first; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - PaethPredictor(row[i - step], above[i], above[i - step]));
      return;
    case kFilters:
      return;
  }
}

// The size of a filtered row: its bytes read as signed, summed in size.
std::uint64_t SizeOf(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t sum = 0;
  // In pieces whose sum a 32-bit counter holds, which vectorises.
  for (std::size_t begin = 0; begin < n; begin += std::size_t{1} << 20) {
    std::uint32_t piece = 0;
    const std::size_t end = std::min(n, begin + (std::size_t{1} << 20));
    for (std::size_t i = begin; i < end; ++i) {
      const int value = static_cast<std::int8_t>(bytes[i]);
      piece += static_cast<std::uint32_t>(value < 0 ? -value : value);
    }
    sum += piece;
  }
  return sum;
}

// Filters a row as PNG encoders usually do: colour rows by whichever of the
// five filters sums smallest (flat runs and rows like the one above become
// zeros, which pack best; ties go to the lower filter); palette rows as
// they are, their bytes being indices, not values to predict. `candidates`
// holds five rows. Writes the filter byte and the row to out.
void FilterRow(const RowForm& form, const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* candidates,
               std::uint8_t* out) {
  const std::size_t n = form.rowBytes;
  if (form.colourType == 3) {
    out[0] = kNone;
    std::copy(row, row + n, out + 1);
    return;
  }
  const auto step = static_cast<std::size_t>(form.channels);
  int best = kNone;
  std::uint64_t bestSize = SizeOf(row, n);
  for (int filter = kSub; filter < kFilters && bestSize > 0; ++filter) {
    std::uint8_t* candidate = candidates + static_cast<std::size_t>(filter) * n;
    FilterBy(static_cast<Filter>(filter), row, above, n, step, candidate);
    const std::uint64_t size = SizeOf(candidate, n);
    if (size < bestSize) best = filter, bestSize = size;
  }
  out[0] = static_cast<std::uint8_t>(best);
  const std::uint8_t* chosen = best == kNone ? row : candidates + static_cast<std::size_t>(best) * n;
  std::copy(chosen, chosen + n, out + 1);
}

}  // namespace

PngRowWriter::PngRowWriter(std::FILE* file) : file_(file) {}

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
    row_.assign(form.rowBytes, 0);
    above_.assign(form.rowBytes, 0);  // the row above the first: zeros
    filtered_.resize(form.rowBytes + 1);
    candidates_.resize(kFilters * form.rowBytes);
    out_.resize(kChunkBytes);
    stream_ = std::make_unique<z_stream>();
  } catch (const std::bad_alloc&) {
    return kResultNoMemory;
  }
  if (deflateInit(stream_.get(), kDeflate.level) != Z_OK) {
    stream_.reset();
    return kResultNoMemory;
  }
  deflateTune(stream_.get(), kDeflate.goodLength, kDeflate.lazyLength, kDeflate.niceLength, kDeflate.chainLength);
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
    StoredRow(band, y, form, row_.data());
    FilterRow(form, row_.data(), above_.data(), candidates_.data(), filtered_.data());
    row_.swap(above_);
    stream_->next_in = filtered_.data();
    stream_->avail_in = static_cast<uInt>(filtered_.size());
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

int WritePngFile(const platform::Image& image, int dpi, std::FILE* file) {
  if (image.IsNull()) return kResultBadImage;
  PngRowWriter writer(file);
  if (const int rc = writer.Begin(image, image.Height(), dpi); rc != kResultOk) return rc;
  if (const int rc = writer.AddRows(image, image.Height()); rc != kResultOk) return rc;
  return writer.Finish();
}

}  // namespace imaging
