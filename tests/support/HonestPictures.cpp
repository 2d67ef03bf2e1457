#include "support/HonestPictures.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace testsupport {
// The writers' parts, apart from the other picture makers' (the tests are
// built as one unit of several files).
namespace honest {

using Bytes = std::vector<std::uint8_t>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool Put(std::FILE* file, const void* data, std::size_t n) { return n == 0 || std::fwrite(data, 1, n, file) == n; }
bool Put(std::FILE* file, const Bytes& bytes) { return Put(file, bytes.data(), bytes.size()); }

void Be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void Le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(Bytes& out, std::uint32_t v) {
  Le16(out, v & 0xFFFF);
  Le16(out, v >> 16);
}

// ---- the patterns ----

// A level of five (0 to 4) for a colour channel, each channel its own
// diagonal: on the first row every channel has the same level, so each
// level of every channel at once (a transparent colour) occurs.
int Level(int x, int y, int channel) { return (x / 2 + y * (channel + 1)) % 5; }
// The level as a sample of `depth` bits: 0, a quarter, half, three
// quarters and all of the range (one bit: odd levels on).
std::uint32_t LevelSample(int level, int depth) {
  const std::uint32_t most = (std::uint32_t{1} << depth) - 1;
  return depth == 1 ? static_cast<std::uint32_t>(level & 1) : most * static_cast<std::uint32_t>(level) / 4;
}
// Alpha: none, half and whole in turn.
std::uint32_t AlphaSample(int x, int y, int depth) {
  const std::uint32_t most = (std::uint32_t{1} << depth) - 1;
  return most * static_cast<std::uint32_t>((x + y) % 3) / 2;
}
int PaletteIndex(int x, int y, int entries) { return (x / 2 + y * 3) % entries; }
std::uint8_t PaletteChannel(int index, int channel) {
  static const int kSteps[3] = {37, 91, 53};
  return static_cast<std::uint8_t>(index * kSteps[channel] + channel * 40);
}
// A photo-like colour for the lossy format.
std::uint8_t PhotoChannel(int x, int y, int channel) {
  switch (channel) {
    case 0: return static_cast<std::uint8_t>(x * 7 ^ y * 3);
    case 1: return static_cast<std::uint8_t>(x + y);
    default: return static_cast<std::uint8_t>((x * y) >> 4);
  }
}

// ---- PNG ----

int Channels(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }
int PaletteEntries(int depth) { return std::min(1 << depth, 24); }

void Chunk(std::FILE* file, const char* type, const Bytes& data, bool& ok) {
  Bytes out;
  Be32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4))));
  ok = ok && Put(file, out);
}

// The samples of pixel (x, y), before packing.
void PngSamples(const PngForm& form, int x, int y, std::uint32_t* samples) {
  switch (form.colour) {
    case 3: samples[0] = static_cast<std::uint32_t>(PaletteIndex(x, y, PaletteEntries(form.depth))); return;
    case 0: samples[0] = LevelSample(Level(x, y, 0), form.depth); return;
    case 4:
      samples[0] = LevelSample(Level(x, y, 0), form.depth);
      samples[1] = AlphaSample(x, y, form.depth);
      return;
    default:
      for (int c = 0; c < 3; ++c) samples[c] = LevelSample(Level(x, y, c), form.depth);
      if (form.colour == 6) samples[3] = AlphaSample(x, y, form.depth);
  }
}

// Row y of the pass whose pixels are (x0 + k dx, y), unfiltered, with its
// filter byte (none) first.
void PngRow(const PngForm& form, int y, int x0, int dx, int width, Bytes& row) {
  const int channels = Channels(form.colour);
  row.assign(1, 0);
  std::uint32_t bits = 0;
  int held = 0;
  std::uint32_t samples[4];
  for (int x = x0; x < width; x += dx) {
    PngSamples(form, x, y, samples);
    for (int c = 0; c < channels; ++c) {
      if (form.depth == 16) {
        row.push_back(static_cast<std::uint8_t>(samples[c] >> 8));
        row.push_back(static_cast<std::uint8_t>(samples[c]));
        continue;
      }
      bits = bits << form.depth | samples[c];
      held += form.depth;
      if (held == 8) row.push_back(static_cast<std::uint8_t>(bits)), bits = 0, held = 0;
    }
  }
  if (held > 0) row.push_back(static_cast<std::uint8_t>(bits << (8 - held)));
}

Bytes PngTransparency(const PngForm& form) {
  Bytes trns;
  if (form.colour == 3) {
    const std::uint8_t alphas[] = {0, 64, 128, 200, 255};
    trns.assign(alphas, alphas + std::min<int>(5, PaletteEntries(form.depth)));
  } else {
    // The colour of level 2 in every channel (one bit: level 1, on).
    const std::uint32_t sample = LevelSample(form.depth == 1 ? 1 : 2, form.depth);
    for (int c = 0; c < (form.colour == 2 ? 3 : 1); ++c) {
      trns.push_back(static_cast<std::uint8_t>(sample >> 8));
      trns.push_back(static_cast<std::uint8_t>(sample));
    }
  }
  return trns;
}

class Deflater {
 public:
  Deflater(std::FILE* file, bool& ok) : file_(file), ok_(ok) { deflateInit(&stream_, 1); }
  ~Deflater() { deflateEnd(&stream_); }
  void Add(const Bytes& bytes, int flush = Z_NO_FLUSH) {
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    do {
      stream_.next_out = out_.data() + held_;
      stream_.avail_out = static_cast<uInt>(out_.size() - held_);
      deflate(&stream_, flush);
      held_ = out_.size() - stream_.avail_out;
      if (held_ == out_.size() || flush == Z_FINISH) Flush();
    } while (stream_.avail_in > 0 || (flush == Z_FINISH && stream_.avail_out == 0));
  }
  void Finish() { Add({}, Z_FINISH); }

 private:
  void Flush() {
    if (held_ == 0) return;
    Chunk(file_, "IDAT", Bytes(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(held_)), ok_);
    held_ = 0;
  }
  std::FILE* file_;
  bool& ok_;
  z_stream stream_{};
  Bytes out_ = Bytes(std::size_t{1} << 18);
  std::size_t held_ = 0;
};

// ---- GIF ----

// An LZW coder as GIF encoders write one: codes from the code size plus one
// bit up to 12 bits, a clear code when the table is full, sub-blocks of 255.
class GifCodes {
 public:
  GifCodes(std::FILE* file, int codeSize)
      : file_(file), codeSize_(codeSize), clear_(1 << codeSize), table_(std::size_t{4096} << 8, 0) {
    std::fputc(codeSize, file_);
    width_ = codeSize_ + 1;
    Reset();
  }
  void Add(int index) {
    if (prefix_ < 0) {
      prefix_ = index;
      return;
    }
    const std::size_t key = static_cast<std::size_t>(prefix_) << 8 | static_cast<std::size_t>(index);
    if (table_[key] != 0) {
      prefix_ = table_[key];
      return;
    }
    Emit(prefix_);
    if (next_ >= 4095) {
      Reset();
    } else {
      table_[key] = static_cast<std::uint16_t>(next_++);
    }
    prefix_ = index;
  }
  bool Finish() {
    if (prefix_ >= 0) Emit(prefix_);
    Emit(clear_ + 1);
    if (held_ > 0) Byte(static_cast<std::uint8_t>(bits_));
    if (!block_.empty()) Block();
    return std::fputc(0, file_) != EOF;
  }

 private:
  // A clear code at the width the decoder reads it with, then a new table.
  void Reset() {
    Emit(clear_);
    std::fill(table_.begin(), table_.end(), 0);
    next_ = clear_ + 2;
    width_ = codeSize_ + 1;
  }
  // A code, and the next one a bit wider once the table the decoder has
  // after it fills the width (it adds an entry for each code past a clear).
  void Emit(int code) {
    bits_ |= static_cast<std::uint32_t>(code) << held_;
    held_ += width_;
    while (held_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      held_ -= 8;
    }
    if (code != clear_ && next_ >= (1 << width_) && width_ < 12) ++width_;
  }
  void Byte(std::uint8_t b) {
    block_.push_back(b);
    if (block_.size() == 255) Block();
  }
  void Block() {
    std::fputc(static_cast<int>(block_.size()), file_);
    Put(file_, block_);
    block_.clear();
  }
  std::FILE* file_;
  int codeSize_, clear_;
  std::vector<std::uint16_t> table_;
  int next_ = 0, width_ = 0, prefix_ = -1;
  std::uint32_t bits_ = 0;
  int held_ = 0;
  Bytes block_;
};

// The rows of a frame in the order they are stored.
std::vector<int> GifRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

bool WriteGifFrame(std::FILE* file, int left, int top, int width, int height, const GifForm& form) {
  Bytes head{0x2C};
  Le16(head, static_cast<std::uint32_t>(left));
  Le16(head, static_cast<std::uint32_t>(top));
  Le16(head, static_cast<std::uint32_t>(width));
  Le16(head, static_cast<std::uint32_t>(height));
  head.push_back(form.interlaced ? 0x40 : 0);
  if (!Put(file, head)) return false;
  GifCodes codes(file, 8);
  for (const int y : GifRowOrder(height, form.interlaced))
    for (int x = 0; x < width; ++x) codes.Add(PaletteIndex(left + x, top + y, 200));
  return codes.Finish();
}

// ---- BMP ----

int BmpPaletteEntries(int bits) { return bits <= 8 ? 1 << bits : 0; }

// Row y (counted from the top) as stored, padded to 4 bytes.
void BmpRow(const BmpForm& form, int width, int y, Bytes& row) {
  row.clear();
  const int entries = BmpPaletteEntries(form.bits);
  std::uint32_t bits = 0;
  int held = 0;
  for (int x = 0; x < width; ++x) {
    if (form.bits <= 8) {
      bits = bits << form.bits | static_cast<std::uint32_t>(PaletteIndex(x, y, entries));
      held += form.bits;
      if (held == 8) row.push_back(static_cast<std::uint8_t>(bits)), bits = 0, held = 0;
      continue;
    }
    const std::uint32_t r = PhotoChannel(x, y, 0), g = PhotoChannel(x, y, 1), b = PhotoChannel(x, y, 2);
    if (form.bits == 16) {
      // 5-5-5, or 5-6-5 with masks.
      const std::uint32_t v = form.infoSize > 40 ? (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
                                                 : (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
      Le16(row, v);
      continue;
    }
    if (form.wideBits > 8) {
      // The 8 bits of each colour on top, 1 or 2 more below them.
      const int n = form.wideBits, more = n - 8;
      const std::uint32_t low = (1u << more) - 1;
      Le32(row, (r << more | (x & low)) << (2 * n) | (g << more | (y & low)) << n | (b << more | ((x + y) & low)));
      continue;
    }
    row.push_back(static_cast<std::uint8_t>(b));
    row.push_back(static_cast<std::uint8_t>(g));
    row.push_back(static_cast<std::uint8_t>(r));
    if (form.bits == 32) row.push_back(form.infoSize > 40 ? static_cast<std::uint8_t>(AlphaSample(x, y, 8)) : 0);
  }
  if (held > 0) row.push_back(static_cast<std::uint8_t>(bits << (8 - held)));
  while (row.size() % 4 != 0) row.push_back(0);
}

// The pixels [from, to) of row y as runs: pairs of a count and the index
// (two indices for 4 bits).
void BmpRunsOf(const BmpForm& form, int y, int from, int to, Bytes& out) {
  const int entries = BmpPaletteEntries(form.bits);
  const auto index = [&](int x) { return PaletteIndex(x / 9, y / 7, entries); };
  for (int x = from; x < to;) {
    int run = 1;
    while (x + run < to && run < 255 && index(x + run) == index(x)) ++run;
    out.push_back(static_cast<std::uint8_t>(run));
    out.push_back(static_cast<std::uint8_t>(form.bits == 4 ? index(x) << 4 | index(x) : index(x)));
    x += run;
  }
}

// Row y as runs, then the end of the line.
void BmpRuns(const BmpForm& form, int width, int y, Bytes& out) {
  BmpRunsOf(form, y, 0, width, out);
  out.insert(out.end(), {0, 0});
}

// A jump of the runs' place: right and up (rows count from the bottom).
void BmpDelta(int right, int up, Bytes& out) {
  for (; right > 0 || up > 0; right -= std::min(right, 255), up -= std::min(up, 255))
    out.insert(out.end(),
               {0, 2, static_cast<std::uint8_t>(std::min(right, 255)), static_cast<std::uint8_t>(std::min(up, 255))});
}

// The runs of the whole picture, leaving pixels as some writers leave the
// background: from the bottom, every fourth row ended halfway, every fourth
// jumping over its middle third, every fourth jumping up a row from its
// first quarter (the rest of it and the start of the next skipped), and the
// bitmap ended before its top row.
void BmpRunsSkipping(const BmpForm& form, int width, int height, Bytes& out) {
  for (int k = 0; k < height - 1; ++k) {
    const int y = height - 1 - k;
    if (k % 4 == 1) {
      BmpRunsOf(form, y, 0, width / 2, out);
    } else if (k % 4 == 2) {
      BmpRunsOf(form, y, 0, width / 3, out);
      BmpDelta(width / 3, 0, out);
      BmpRunsOf(form, y, width / 3 * 2, width, out);
    } else if (k % 4 == 3 && k + 1 < height - 1) {
      BmpRunsOf(form, y, 0, width / 4, out);
      BmpDelta(0, 1, out);
      BmpRunsOf(form, y - 1, width / 4, width, out);
      ++k;
    } else {
      BmpRunsOf(form, y, 0, width, out);
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
}

}  // namespace honest

using namespace honest;

bool WriteHonestPng(const std::string& path, int width, int height, const PngForm& form) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  bool ok = Put(file.get(), "\x89PNG\r\n\x1a\n", 8);
  Bytes header;
  Be32(header, static_cast<std::uint32_t>(width));
  Be32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {static_cast<std::uint8_t>(form.depth), static_cast<std::uint8_t>(form.colour), 0, 0,
                               static_cast<std::uint8_t>(form.interlaced ? 1 : 0)});
  Chunk(file.get(), "IHDR", header, ok);
  if (form.colour == 3) {
    Bytes palette;
    for (int i = 0; i < PaletteEntries(form.depth); ++i)
      for (int c = 0; c < 3; ++c) palette.push_back(PaletteChannel(i, c));
    Chunk(file.get(), "PLTE", palette, ok);
  }
  if (form.transparency) Chunk(file.get(), "tRNS", PngTransparency(form), ok);
  {
    Deflater deflater(file.get(), ok);
    struct Pass {
      int x0, y0, dx, dy;
    };
    const Pass whole[] = {{0, 0, 1, 1}};
    const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes row;
    for (const Pass& pass : form.interlaced ? std::vector<Pass>(adam7, adam7 + 7) : std::vector<Pass>(whole, whole + 1)) {
      if (pass.x0 >= width) continue;
      for (int y = pass.y0; y < height; y += pass.dy) {
        PngRow(form, y, pass.x0, pass.dx, width, row);
        deflater.Add(row);
      }
    }
    deflater.Finish();
  }
  Chunk(file.get(), "IEND", {}, ok);
  return ok;
}

bool WriteHonestJpeg(const std::string& path, int width, int height, const JpegForm& form) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  // Its warnings unsaid (that tables of 16 bits are no baseline's).
  errors.emit_message = [](j_common_ptr, int) {};
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.get());
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  const bool four = form.stored == JpegForm::Stored::kCmyk || form.stored == JpegForm::Stored::kYcck;
  info.input_components = form.grey ? 1 : four ? 4 : 3;
  info.in_color_space = form.grey ? JCS_GRAYSCALE : four ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, form.quality, FALSE);
  if (form.stored == JpegForm::Stored::kRgb) jpeg_set_colorspace(&info, JCS_RGB);
  if (form.stored == JpegForm::Stored::kYcck) jpeg_set_colorspace(&info, JCS_YCCK);
  if (!form.grey) info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = form.lumaSampling;
  if (form.progressive) jpeg_simple_progression(&info);
  info.arith_code = form.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<std::size_t>(width) * static_cast<std::size_t>(info.input_components));
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < info.input_components; ++c)
        row[static_cast<std::size_t>(x * info.input_components + c)] = PhotoChannel(x, y, c % 3) ^ (c == 3 ? 0x55 : 0);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::ferror(file.get()) == 0;
}

bool WriteHonestGif(const std::string& path, int width, int height, const GifForm& form) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  Bytes head{'G', 'I', 'F', '8', '9', 'a'};
  Le16(head, static_cast<std::uint32_t>(width));
  Le16(head, static_cast<std::uint32_t>(height));
  int tableBits = 1;  // the table's entries are 2 << (tableBits - 1)
  while ((1 << tableBits) < form.tableEntries) ++tableBits;
  head.insert(head.end(), {static_cast<std::uint8_t>(0xF0 | (tableBits - 1)), 0, 0});  // a global table
  for (int i = 0; i < (1 << tableBits); ++i)
    for (int c = 0; c < 3; ++c) head.push_back(PaletteChannel(i, c));
  bool ok = Put(file.get(), head);
  // Colour 0 transparent, as asked; the first frame marked to be restored
  // to what lay under it once shown, when asked.
  const auto control = [&form](bool first) {
    const int disposal = first && form.restoresFirst ? 3 : 0;
    Bytes block{0x21, 0xF9, static_cast<std::uint8_t>(form.controlSize),
                static_cast<std::uint8_t>(disposal << 2 | (form.transparent ? 1 : 0))};
    block.resize(block.size() + static_cast<std::size_t>(form.controlSize), 0);  // the rest, and the end
    return block;
  };
  struct Rect {
    int left, top, width, height;
  };
  std::vector<Rect> frames{{0, 0, width, height}};
  if (form.animation) {
    // A small first frame in the middle, then the four quarters.
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    frames = {{width / 4, height / 4, std::max(1, width / 8), std::max(1, height / 8)},
              {0, 0, w, h}, {w, 0, width - w, h}, {0, h, w, height - h}, {w, h, width - w, height - h}};
  }
  for (const Rect& r : frames) {
    if (r.width <= 0 || r.height <= 0) continue;
    ok = ok && Put(file.get(), control(&r == &frames.front())) &&
         WriteGifFrame(file.get(), r.left, r.top, r.width, r.height, form);
  }
  return ok && std::fputc(0x3B, file.get()) != EOF;
}

bool WriteHonestBmp(const std::string& path, int width, int height, const BmpForm& form) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  const int entries = form.paletteEntries > 0 ? form.paletteEntries : BmpPaletteEntries(form.bits);
  const bool masks = form.infoSize > 40 && form.bits >= 16;
  Bytes info;
  Le32(info, static_cast<std::uint32_t>(form.infoSize));
  Le32(info, static_cast<std::uint32_t>(width));
  Le32(info, static_cast<std::uint32_t>(form.topDown ? -height : height));
  Le16(info, 1);
  Le16(info, static_cast<std::uint32_t>(form.bits));
  Le32(info, form.runs ? (form.bits == 8 ? 1 : 2) : masks ? 3 : 0);
  Le32(info, 0);  // the data's size: written once known, for runs
  Le32(info, 2835);
  Le32(info, 2835);
  Le32(info, static_cast<std::uint32_t>(entries));
  Le32(info, 0);
  if (form.infoSize > 40) {
    const std::uint32_t red = form.bits == 32 ? 0x00FF0000 : 0xF800, green = form.bits == 32 ? 0x0000FF00 : 0x07E0,
                        blue = form.bits == 32 ? 0x000000FF : 0x001F, alpha = form.bits == 32 ? 0xFF000000 : 0;
    const std::uint32_t one = (std::uint32_t{1} << form.wideBits) - 1;
    const std::uint32_t wide[] = {one << (2 * form.wideBits), one << form.wideBits, one, 0};
    const std::uint32_t eight[] = {red, green, blue, alpha};
    for (const std::uint32_t mask : form.wideBits > 8 ? wide : eight) Le32(info, masks ? mask : 0);
    Le32(info, 0x73524742);  // "sRGB"
    info.resize(static_cast<std::size_t>(form.infoSize), 0);
  }
  for (int i = 0; i < entries; ++i) {
    for (int c = 2; c >= 0; --c) info.push_back(PaletteChannel(i, c));
    info.push_back(0);
  }
  const auto offset = static_cast<std::uint32_t>(14 + info.size());
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(form.bits) + 31) / 32 * 4;
  const std::uint64_t rows = form.runs ? 0 : stride * static_cast<std::uint64_t>(height);
  Bytes head{'B', 'M'};
  Le32(head, static_cast<std::uint32_t>(offset + rows));
  Le32(head, 0);
  Le32(head, offset);
  bool ok = Put(file.get(), head) && Put(file.get(), info);
  // Rows from the bottom up, or from the top when the height is negative.
  std::uint64_t written = 0;
  if (form.runs && form.skips) {
    Bytes runs;
    BmpRunsSkipping(form, width, height, runs);
    ok = Put(file.get(), runs);
    written = runs.size();
  }
  for (int k = 0; k < height && ok && !(form.runs && form.skips); ++k) {
    const int y = form.topDown ? k : height - 1 - k;
    Bytes row;
    if (form.runs)
      BmpRuns(form, width, y, row);
    else
      BmpRow(form, width, y, row);
    if (form.runs && k == height - 1) row.insert(row.end(), {0, 1});  // the end of the bitmap
    ok = Put(file.get(), row);
    written += row.size();
  }
  if (!ok || !form.runs) return ok;
  // The sizes a run-length file names, known once its runs are written.
  Bytes sizes;
  Le32(sizes, static_cast<std::uint32_t>(offset + written));
  Bytes dataSize;
  Le32(dataSize, static_cast<std::uint32_t>(written));
  return std::fseek(file.get(), 2, SEEK_SET) == 0 && Put(file.get(), sizes) && std::fseek(file.get(), 34, SEEK_SET) == 0 &&
         Put(file.get(), dataSize);
}

}  // namespace testsupport
