/*
 * Builds picture files as byte strings: JPEG, PNG, GIF, BMP, icon, icns, XBM, SVG, PPM and TIFF.
 * Most are put together by hand, so that a file's dimensions, markers, chunks, blocks or
 * compressed stream can be far out of step with the data it actually carries; the rest are written
 * through libjpeg or zlib. Small helpers write integers in either byte order and wrap bodies as
 * JPEG segments or PNG chunks, and the public builders are assembled from them. The With...
 * functions take a file built by these builders and insert bytes at fixed offsets, so they rely on
 * that file's exact layout. There is no shared state, and every call stands on its own.
 */
#include "support/PictureFiles.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testsupport {
namespace {

// Big-endian, as JPEG and PNG store their integers; only the low 16 or 32 bits of the value are
// kept.
std::string Be16(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// Little-endian, as GIF, BMP and TIFF store theirs.
std::string Le16(int v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// Letters of no pattern a packer would shrink much, as a text of words
// shrinks: what a file's comments and metadata hold.
std::string Letters(std::size_t n) {
  std::string letters(n, 'a');
  // A fixed seed, so every call with the same n gives the same letters; each step below is a
  // linear congruential step, and its top byte, taken mod 26, picks the letter.
  std::uint32_t state = 0x9E3779B9u;
  for (char& c : letters) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>('a' + (state >> 24) % 26);
  }
  return letters;
}

// ---- JPEG by hand ----

std::string Segment(int marker, const std::string& body) {
  // A segment's length counts its own two bytes but not the marker, so a 65-byte body gets a
  // length of 67.
  return std::string{'\xFF', static_cast<char>(marker)} + Be16(static_cast<int>(body.size()) + 2) + body;
}

// Entropy-coded bits, most significant first, 0xFF bytes stuffed with 0x00
// and the last byte filled with ones.
class JpegBits {
 public:
  // Writes the low `count` bits of `bits`, highest first. A count of 0 writes nothing, which is
  // what an end-of-block run of r = 0 needs.
  void Put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<std::uint8_t>(byte_ << 1 | ((bits >> i) & 1));
      if (++filled_ == 8) Flush();
    }
  }
  std::string Finish() {
    // Pads the last byte with ones. With 3 bits held, it puts 31 in 5 bits.
    if (filled_ > 0) Put((1u << (8 - filled_)) - 1, 8 - filled_);
    return std::move(out_);
  }

 private:
  void Flush() {
    out_ += static_cast<char>(byte_);
    // Byte stuffing: in entropy-coded data, an 0xFF byte must be followed by 0x00, or a decoder
    // reads it as a marker.
    if (byte_ == 0xFF) out_ += '\0';
    byte_ = 0;
    filled_ = 0;
  }
  std::string out_;
  std::uint8_t byte_ = 0;
  int filled_ = 0;
};

// One quantisation table (table 0, every value 1), then a frame header of 8-bit precision with one
// component: id 1, sampling 1x1, table 0. The data is therefore grey, in 8x8 blocks.
std::string GreyFrame(int marker, int width, int height) {
  return Segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +
         Segment(marker, std::string("\x08", 1) + Be16(height) + Be16(width) + std::string("\x01\x01\x11\x00", 4));
}

// The number of 8x8 blocks, rounding partial blocks up: 17 by 9 pixels gives 3 x 2 = 6.
std::int64_t Blocks(int width, int height) {
  return static_cast<std::int64_t>((width + 7) / 8) * ((height + 7) / 8);
}

// ---- PNG by hand ----

std::string Chunk(const char* type, const std::string& data) {
  // The CRC covers the type and the data but not the length, as PNG requires.
  const std::string typed = std::string(type, 4) + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  return Be32(static_cast<std::uint32_t>(data.size())) + typed + Be32(crc);
}

// The 8-byte signature plus a 25-byte IHDR with compression, filter and interlace all 0, so the
// first chunk after it starts at byte 33.
std::string PngHeader(int width, int height, int depth, int colour) {
  return "\x89PNG\r\n\x1a\n" +
         Chunk("IHDR", Be32(static_cast<std::uint32_t>(width)) + Be32(static_cast<std::uint32_t>(height)) +
                           std::string{static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0});
}

}  // namespace

std::string ProgressiveGreyJpeg(int width, int height, int acScans) {
  // 0xC2 marks a progressive frame, written as the first segment after SOI.
  std::string jpeg = "\xFF\xD8" + GreyFrame(0xC2, width, height);
  // DC: one code of one bit, "0", for a difference of nothing.
  std::string dc(1, '\x00');
  // Table class 0, id 0; the counts list one code of length 1 and none longer, and the one symbol
  // is category 0.
  dc += std::string("\x01", 1) + std::string(15, '\0') + std::string(1, '\0');
  jpeg += Segment(0xC4, dc);
  // AC: the end-of-block runs of 2^r to 2^(r+1) - 1 blocks, r = 0..14, each
  // a code of four bits: r itself.
  std::string ac("\x10", 1);
  // Class 1 (AC), id 0: no codes of lengths 1 to 3, fifteen of length 4. Canonical codes of one
  // length are given out in order, so symbol r gets the code r.
  ac += std::string(3, '\0') + std::string(1, '\x0F') + std::string(12, '\0');
  // Symbol r << 4 with a size of 0 is an end-of-band run whose length takes r extra bits.
  for (int r = 0; r <= 14; ++r) ac += static_cast<char>(r << 4);
  jpeg += Segment(0xC4, ac);
  const std::int64_t blocks = Blocks(width, height);
  JpegBits dcBits;
  // A first DC scan (spectral 0 to 0, no shift): every block codes a difference of nothing in the
  // single one-bit code.
  for (std::int64_t i = 0; i < blocks; ++i) dcBits.Put(0, 1);
  jpeg += Segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6)) + dcBits.Finish();
  JpegBits acBits;
  // Runs are at most 32767 blocks, the longest that r = 14 can spell, so larger images take
  // several runs.
  for (std::int64_t left = blocks; left > 0;) {
    const int run = static_cast<int>(std::min<std::int64_t>(left, 32767));
    int r = 0;
    while ((2 << r) <= run) ++r;
    acBits.Put(static_cast<std::uint32_t>(r), 4);
    // The extra bits give the run minus 2^r. A run of 100 puts r = 6 in 4 bits, then 36 in 6 bits.
    acBits.Put(static_cast<std::uint32_t>(run - (1 << r)), r);
    left -= run;
  }
  // The same AC data serves every AC scan below, since every coefficient is zero in each of them.
  const std::string acData = acBits.Finish();
  // One AC scan covers them all; more go coefficient by coefficient, then
  // refine them a bit at a time (a progression the decoder takes without a
  // word, up to 63 x 14 scans; past that the scans repeat).
  for (int i = 0; i < acScans; ++i) {
    int from = 1, to = 63, high = 0, low = 0;
    if (acScans > 1) {
      // Scan 65, for example, gives pass 1 on coefficient 3, with a high bit of 13 and a low bit
      // of 12. Pass 0 is each coefficient's first scan, at bit 13; passes 1 to 13 refine it down
      // to bit 0.
      const int pass = (i / 63) % 14;
      from = to = i % 63 + 1;
      high = pass == 0 ? 0 : 14 - pass;
      low = 13 - pass;
    }
    jpeg += Segment(0xDA, std::string("\x01\x01\x00", 3) + static_cast<char>(from) + static_cast<char>(to) +
                              static_cast<char>(high << 4 | low)) +
            acData;
  }
  return jpeg + "\xFF\xD9";
}

std::string ArithmeticGreyJpeg(int width, int height, int dataBytes) {
  // A sequential arithmetic-coded frame (0xC9) with one scan over coefficients 0 to 63, whose
  // entropy data is just `dataBytes` zero bytes.
  return "\xFF\xD8" + GreyFrame(0xC9, width, height) + Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
         std::string(static_cast<std::size_t>(dataBytes), '\0') + "\xFF\xD9";
}

std::string LibjpegPhoto(int width, int height, bool progressive, bool arithmetic) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  // A lambda with no captures converts to the plain function pointer libjpeg expects. Aborting
  // here keeps libjpeg's default handler from exiting the test process.
  errors.error_exit = [](j_common_ptr) {
    std::fputs("libjpeg failed to write the test picture\n", stderr);
    std::abort();
  };
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and grows it as it writes; it is copied out and released
  // with free after the compressor is destroyed.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // libjpeg needs in_color_space set before jpeg_set_defaults, which picks its defaults from it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  info.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  std::string row(static_cast<std::size_t>(width) * 3, '\0');
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      // An arbitrary mix of x and y in each channel, so the photo has detail in every block and
      // compresses like a real picture.
      row[static_cast<std::size_t>(x) * 3] = static_cast<char>(x * 7 ^ y * 3);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(x + y);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>((x * y) >> 4);
    }
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return jpeg;
}

std::string JpegWithMarkers(std::string jpeg, int marker, int count, int bytesEach) {
  std::string markers;
  for (int i = 0; i < count; ++i) {
    // An APP1 body starts as Exif data does. An APP2 body starts as an ICC profile part does, with
    // its 1-based sequence number (wrapping past 255) and its part count (at most 255).
    std::string body = marker == 0xE1   ? std::string("Exif\0\0", 6)
                       : marker == 0xE2 ? std::string("ICC_PROFILE\0", 12) + static_cast<char>(i % 255 + 1) +
                                              static_cast<char>(std::min(count, 255))
                                        : std::string();
    if (body.size() < static_cast<std::size_t>(bytesEach))
      body += Letters(static_cast<std::size_t>(bytesEach) - body.size());
    // Letters fill the body up to `bytesEach`; a size below the prefix cuts the prefix short.
    body.resize(static_cast<std::size_t>(bytesEach));
    markers += Segment(marker, body);
  }
  // Position 2 is just after SOI, so the new segments come before every segment of the original.
  return jpeg.insert(2, markers);
}

std::string JpegWithTables(std::string jpeg, int marker, int count) {
  // DQT: table 0 with every value 1. DHT: a class and id byte, then sixteen zero counts, a table
  // with no codes. DRI: a restart interval of 0. Any other marker gets an empty body of length 2.
  const std::string body = marker == 0xDB   ? std::string(1, '\0') + std::string(64, '\x01')
                           : marker == 0xC4 ? std::string(17, '\0')
                           : marker == 0xDD ? std::string(2, '\0')
                                            : std::string();
  const std::string segment = Segment(marker, body);
  std::string tables;
  tables.reserve(segment.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) tables += segment;
  return jpeg.insert(2, tables);
}

std::string PngChunk(const char* type, const std::string& data) { return Chunk(type, data); }

std::string PngWithChunks(const std::string& png, const char* type, int count, std::int64_t bytesEach,
                          bool afterData) {
  const std::string name(type, 4);
  std::string data;
  // tEXt holds its letters uncompressed after the keyword and its null; the other types hold
  // bytesEach 't' bytes compressed at level 9, which pack to a small fraction of their size.
  if (name == "tEXt") {
    data = std::string("Comment\0", 8) + Letters(static_cast<std::size_t>(bytesEach));
  } else {
    const std::string text(static_cast<std::size_t>(bytesEach), 't');
    std::string packed(compressBound(static_cast<uLong>(text.size())), '\0');
    uLongf length = static_cast<uLongf>(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    packed.resize(length);
    // The keyword (or profile name), then how the rest is compressed.
    const std::string head = name == "iTXt"   ? std::string("Comment\0\x01\0\0\0", 12)
                             : name == "iCCP" ? std::string("icc\0\0", 5)
                                              : std::string("Comment\0\0", 9);
    // iTXt's head is the keyword, a compression flag of 1, method 0, and an empty language tag and
    // translated keyword; iCCP's is the profile name and method 0; any other type gets the keyword
    // and method 0.
    data = head + packed;
  }
  const std::string chunk = Chunk(type, data);
  std::string chunks;
  chunks.reserve(chunk.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) chunks += chunk;
  std::string out = png;
  // Offset 33 is just after IHDR. Size minus 12 is just before an IEND with no data, so `png` must
  // end with one.
  return out.insert(afterData ? out.size() - 12 : 33, chunks);
}

namespace {

// The GIF with `blocks` put just after its screen and colour table.
std::string BeforeGifFrames(const std::string& gif, const std::string& blocks) {
  // Byte 10 is the flags byte of the logical screen descriptor.
  const int flags = static_cast<std::uint8_t>(gif[10]);
  // When the flags' top bit marks a global colour table, it holds 2^(N+1) entries of 3 bytes, N
  // being the low three bits. Flags of 0x81 give 12 bytes, so the blocks go in at byte 25.
  const std::size_t table = (flags & 0x80) != 0 ? 3 * (std::size_t{2} << (flags & 7)) : 0;
  std::string out = gif;
  return out.insert(13 + table, blocks);
}

}  // namespace

std::string GifWithBlocks(const std::string& gif, int label, int count, std::int64_t bytesEach) {
  // An extension: the 0x21 introducer and then its label.
  std::string block{'\x21', static_cast<char>(label)};
  // A plain text extension (0x01) begins with a 12-byte header sub-block, here all zero.
  if (label == 0x01) block += std::string("\x0C", 1) + std::string(12, '\0');
  // An application extension (0xFF) begins with an 11-byte sub-block of identifier and code.
  if (label == 0xFF) block += std::string("\x0BPENNETTEST10", 12);
  const std::string letters = Letters(static_cast<std::size_t>(bytesEach));
  // Sub-blocks hold at most 255 bytes after their size byte: 600 letters make blocks of 255, 255
  // and 90, followed by the zero terminator.
  for (std::size_t at = 0; at < letters.size(); at += 255) {
    const std::size_t size = std::min<std::size_t>(letters.size() - at, 255);
    block += static_cast<char>(size);
    block.append(letters, at, size);
  }
  block += '\0';
  std::string blocks;
  blocks.reserve(block.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) blocks += block;
  return BeforeGifFrames(gif, blocks);
}

std::string GifWithCommentOfSubBlocks(const std::string& gif, int subBlocks) {
  std::string comment("\x21\xFE", 2);
  comment.reserve(3 + 2 * static_cast<std::size_t>(subBlocks));
  // A comment extension (0xFE) of one-byte sub-blocks, each "x" after its size byte of 1.
  for (int i = 0; i < subBlocks; ++i) comment += std::string("\x01x", 2);
  comment += '\0';
  return BeforeGifFrames(gif, comment);
}

std::string GifOnScreen(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames,
                        bool transparentFirst) {
  // Four colours in the global table.
  std::string gif = "GIF89a" + Le16(screenWidth) + Le16(screenHeight) + std::string("\x81\x00\x00", 3) +
                    std::string("\x00\x00\x00\xFF\xFF\xFF\x20\x60\xC0\xF0\x80\x10", 12);
  // The screen flags 0x81 mark a global table of four colours, followed by a background index and
  // aspect ratio of 0.
  bool first = true;
  for (const GifFrame& frame : frames) {
    // A graphic control block of size 4 whose flags set only the transparency bit, with a delay of
    // 0 and transparent index 0.
    if (first && transparentFirst) gif += std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    first = false;
    // Image descriptor: position, size, and flags of 0 (no local table, no interlace).
    gif += "\x2C" + Le16(frame.left) + Le16(frame.top) + Le16(frame.width) + Le16(frame.height) + std::string(1, '\0');
    // Codes of 8 bits (code size 7): a clear code before every 120 pixels
    // keeps the table from growing past them.
    constexpr int kClear = 128, kEnd = 129;
    std::string codes;
    const std::int64_t pixels = static_cast<std::int64_t>(frame.width) * frame.height;
    for (std::int64_t i = 0; i < pixels; ++i) {
      // With a code size of 7, codes start at 8 bits, one per byte. After a clear the table grows
      // from 130; 120 codes add at most 119 entries, up to 248, so it never reaches 256, where the
      // width would become 9. `frame.index` must stay below 128 to be read as a pixel and not as a
      // code.
      if (i % 120 == 0) codes += static_cast<char>(kClear);
      codes += static_cast<char>(frame.index);
    }
    codes += static_cast<char>(kEnd);
    // The LZW minimum code size, 7, comes before the sub-blocks of codes.
    gif += '\x07';
    for (std::size_t at = 0; at < codes.size(); at += 255) {
      const std::string piece = codes.substr(at, 255);
      gif += static_cast<char>(piece.size()) + piece;
    }
    gif += '\0';
  }
  return gif + "\x3B";
}

std::string OptimisedGifAnimation() {
  return GifOnScreen(1200, 1000,
                     {{560, 460, 81, 81, 1}, {500, 400, 120, 90, 2}, {600, 300, 40, 200, 3}, {10, 10, 30, 30, 1}});
}

std::string GifOfRawFrames(int screenWidth, int screenHeight, const std::vector<GifRawFrame>& frames) {
  // Flags 0x80 mark a global table of two colours, black and white.
  std::string gif = "GIF89a" + Le16(screenWidth) + Le16(screenHeight) + std::string("\x80\x00\x00", 3) +
                    std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
  for (const GifRawFrame& frame : frames) {
    // `before` (a control block, for example) goes in just before its frame's descriptor. Flag
    // 0x40 marks an interlaced frame, and codeSize and data are written as given, unchecked.
    gif += frame.before + "\x2C" + Le16(frame.left) + Le16(frame.top) + Le16(frame.width) + Le16(frame.height) +
           std::string(1, frame.interlaced ? '\x40' : '\0') + static_cast<char>(frame.codeSize);
    for (std::size_t at = 0; at < frame.data.size(); at += 255) {
      const std::string piece = frame.data.substr(at, 255);
      gif += static_cast<char>(piece.size()) + piece;
    }
    gif += '\0';
  }
  return gif + "\x3B";
}

std::string GifControlBlock(int size, int flags) {
  std::string data(static_cast<std::size_t>(size), '\0');
  if (size > 0) data[0] = static_cast<char>(flags);
  // The block declares `size` bytes of data, which need not be the 4 the format defines; flags go
  // into the first byte when there is one.
  return "\x21\xF9" + std::string(1, static_cast<char>(size)) + data + std::string(1, '\0');
}

std::string GifZeroCodes(std::int64_t pixels, bool clears) {
  // For a code size of 2: codes 0 to 3 are pixels, 4 clears, 5 ends, new entries start at 6, and
  // codes start 3 bits wide.
  constexpr int kClear = 4, kEnd = 5, kFirstEntry = 6, kTable = 4096;
  std::string out;
  std::uint32_t bits = 0;
  int held = 0, width = 3, next = kFirstEntry;
  const auto put = [&](int code) {
    // Packs codes lowest bit first, as GIF does, and writes each byte as soon as it fills.
    bits |= static_cast<std::uint32_t>(code) << held;
    for (held += width; held >= 8; held -= 8, bits >>= 8) out += static_cast<char>(bits);
  };
  // The entry a code after the first makes, as the decoder makes it.
  const auto made = [&] {
    // The decoder widens codes once the next entry would not fit, stopping at 12 bits and at a
    // full table of 4096; this mirrors that, so encoder and decoder agree on every code's width.
    if (next < kTable && ++next == (1 << width) && width < 12) ++width;
  };
  put(kClear);
  std::int64_t last = 0;  // the length the last code spelt since the clear; entry 4 + L spells L pixels
  while (pixels > 0) {
    // After a clear, the first code is a single pixel and makes no entry.
    if (last == 0) {
      put(0);
      last = 1;
      pixels -= 1;
    } else if (pixels > last && next < kTable) {
      put(next);  // the entry this code makes: the last string and one pixel more
      made();
      pixels -= ++last;
    } else if (pixels <= last) {
      put(pixels == 1 ? 0 : 4 + static_cast<int>(pixels));
      made();
      pixels = 0;
    } else if (!clears) {
      put(4 + static_cast<int>(last));  // the table full: its longest entry again
      pixels -= last;
    } else {
      put(kClear);
      width = 3;
      next = kFirstEntry;
      last = 0;
    }
  }
  put(kEnd);
  // The final partial byte, with its unused high bits zero.
  if (held > 0) out += static_cast<char>(bits);
  return out;
}

namespace {

// One pixel of colour 0: a clear code, the pixel, the end (code size 2).
GifRawFrame OnePixelFrame() { return {0, 0, 1, 1, 2, std::string("\x44\x01", 2)}; }

constexpr int kZeroFrameSide = 2896;
constexpr std::size_t kZeroFrameBytes = 1536;

}  // namespace

std::string OverlappingZeroFramesGif(int screenSide, int frames) {
  std::vector<GifRawFrame> all{OnePixelFrame()};
  // On a grid whose steps are less than a frame, each overlapping the next.
  const int across = std::max(1, static_cast<int>(std::ceil(std::sqrt(frames))));
  // Frames are laid out `across` to a row. With a screen of 8000 and 9 frames, across is 3 and the
  // step is (8000 - 2896) / 2 * 3 / 4 = 1914, less than a frame's side, so neighbouring frames
  // overlap.
  const int step = std::max(1, (screenSide - kZeroFrameSide) / std::max(1, across - 1) * 3 / 4);
  for (int i = 0; i < frames; ++i)
    all.push_back({i % across * step, i / across * step, kZeroFrameSide, kZeroFrameSide, 1,
                   std::string(kZeroFrameBytes, '\0')});
  return GifOfRawFrames(screenSide, screenSide, all);
}

std::string FarFramesGif(int screenSide, int frames) {
  std::vector<GifRawFrame> all{OnePixelFrame()};
  // Every frame sits at 60000, 60000, past the right and bottom of any screen smaller than that.
  for (int i = 0; i < frames; ++i)
    all.push_back({60000, 60000, kZeroFrameSide, kZeroFrameSide, 1, std::string(kZeroFrameBytes, '\0')});
  return GifOfRawFrames(screenSide, screenSide, all);
}

std::string PixelThenScreenGif(int screenSide) {
  // A one-pixel frame, then a frame covering the whole screen whose codes spell exactly its side
  // squared zero pixels, never clearing the table.
  return GifOfRawFrames(screenSide, screenSide,
                        {OnePixelFrame(), {0, 0, screenSide, screenSide, 2,
                                           GifZeroCodes(std::int64_t{screenSide} * screenSide, false)}});
}

std::string FullScreenZeroGif(int screenSide, int dataBytes) {
  // One full-screen frame with code size 1 and `dataBytes` zero bytes as its data.
  return GifOfRawFrames(screenSide, screenSide,
                        {{0, 0, screenSide, screenSide, 1, std::string(static_cast<std::size_t>(dataBytes), '\0')}});
}

std::string BmpWithoutRows(int width, int height) {
  const std::string info = Le32(40) + Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height)) +
                           Le16(1) + Le16(24) + Le32(0) + Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  // A 14-byte file header and a 40-byte info header for 24 bits, uncompressed. The file size and
  // the pixel offset are both 54, so no pixel rows follow.
  return "BM" + Le32(54) + Le32(0) + Le32(54) + info;
}

std::string RunLengthBmpOfRuns(int width, int height, int dataBytes) {
  // 8 bits with compression 1 (run-length 8), claiming `dataBytes` of image data.
  const std::string info = Le32(40) + Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height)) +
                           Le16(1) + Le16(8) + Le32(1) + Le32(static_cast<std::uint32_t>(dataBytes)) + Le32(2835) +
                           Le32(2835) + Le32(0) + Le32(0);
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), 0};
  std::string data;
  // Runs of 255 pixels of index 1, two bytes each, while at least two bytes remain before the end
  // code. With dataBytes 6 that makes two runs and then the end.
  for (int i = 0; i + 2 < dataBytes; i += 2) data += std::string("\xFF\x01", 2);
  // 0x00 0x01 ends the bitmap.
  data += std::string("\x00\x01", 2);
  const auto offset = static_cast<std::uint32_t>(14 + info.size() + palette.size());
  return "BM" + Le32(offset + static_cast<std::uint32_t>(data.size())) + Le32(0) + Le32(offset) + info + palette + data;
}

std::string RunLengthBmpEndingAtOnce(int width, int height) { return RunLengthBmpOfRuns(width, height, 2); }

std::string PngWithoutData(int width, int height, int dataBytes) {
  // An RGBA header, then an IDAT whose length field says 1000, followed by `dataBytes` of 'x' with
  // no CRC or IEND.
  return PngHeader(width, height, 8, 6) + Be32(1000) + "IDAT" + std::string(static_cast<std::size_t>(dataBytes), 'x');
}

std::string PngOfNoise(int width, int height, int noiseBytes) {
  std::string noise(static_cast<std::size_t>(noiseBytes), '\0');
  // An IDAT of raw patterned bytes, not put through zlib here.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(0xFF ^ (i * 131));
  return PngHeader(width, height, 8, 6) + Chunk("IDAT", noise) + Chunk("IEND", "");
}

std::string NoisyRgbPng(int width, int height) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
  // Each row is a filter byte of 0, then 3 bytes per pixel.
  std::string rows(rowBytes * static_cast<std::size_t>(height), '\0');
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i % rowBytes != 0) rows[i] = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 25);
  std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
  uLongf length = static_cast<uLongf>(packed.size());
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(rows.data()),
                static_cast<uLong>(rows.size()), 1) != Z_OK)
    return {};
  std::string png = PngHeader(width, height, 8, 2);
  // The compressed stream is split into IDATs of at most 1 MiB. An empty string means compression
  // failed.
  for (std::size_t at = 0; at < length; at += std::size_t{1} << 20)
    png += Chunk("IDAT", packed.substr(at, std::min<std::size_t>(std::size_t{1} << 20, length - at)));
  return png + Chunk("IEND", "");
}

std::string OneBitPng(int width, int height) {
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::string rows;
  rows.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    std::string row(rowBytes + 1, '\0');  // filter byte 0, then the row
    // Every 97th row sets the leftmost pixel of one byte: row 97 sets byte 12, pixel 96, when rows
    // are wider than 12 bytes.
    if (y % 97 == 0) row[1 + (static_cast<std::size_t>(y) / 8) % rowBytes] = '\x80';
    rows += row;
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  packed.resize(packedSize);
  return PngHeader(width, height, 1, 0) + Chunk("IDAT", packed) + Chunk("IEND", "");
}

std::string PngOfKind(int width, int height, int depth, int colour, bool transparency) {
  // Samples per pixel by colour type: 3 for RGB, 2 for grey and alpha, 4 for RGBA, and 1 for grey
  // or a palette.
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  // Rows round up to whole bytes: width 10, depth 16, RGB gives 480 bits, 60 bytes. Every pixel is
  // zero, after a filter byte of 0.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * static_cast<std::size_t>(depth * channels) + 7) / 8;
  const std::string rows(static_cast<std::size_t>(height) * (rowBytes + 1), '\0');
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packedSize, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  packed.resize(packedSize);
  std::string png = PngHeader(width, height, depth, colour);
  if (colour == 3) png += Chunk("PLTE", std::string("\x00\x00\x00\xFF\xFF\xFF", 6));
  // tRNS holds one alpha byte for a palette picture, three 16-bit samples for RGB, and one for
  // grey.
  if (transparency) png += Chunk("tRNS", colour == 3 ? std::string(1, '\0') : std::string(colour == 2 ? 6 : 2, '\0'));
  return png + Chunk("IDAT", packed) + Chunk("IEND", "");
}

std::string PngInDataChunks(const std::string& png, std::size_t chunkBytes, int emptyBefore) {
  std::string before, data, after;
  // Walks the chunks after the signature, each being 12 bytes plus the length read from its first
  // four bytes.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = static_cast<std::uint8_t>(png[at]) << 24 | static_cast<std::uint8_t>(png[at + 1]) << 16 |
                               static_cast<std::uint8_t>(png[at + 2]) << 8 | static_cast<std::uint8_t>(png[at + 3]);
    const std::string chunk = png.substr(at, 12 + length);
    // All IDAT data is joined into one stream; other chunks go before it or after it according to
    // whether any IDAT data has been seen yet.
    if (chunk.compare(4, 4, "IDAT") == 0)
      data += chunk.substr(8, length);
    else
      (data.empty() ? before : after) += chunk;
    at += 12 + length;
  }
  std::string out = png.substr(0, 8) + before;
  for (int i = 0; i < emptyBefore; ++i) out += Chunk("IDAT", "");
  // `chunkBytes` must be above zero, or this loop never advances.
  for (std::size_t at = 0; at < data.size(); at += chunkBytes) out += Chunk("IDAT", data.substr(at, chunkBytes));
  return out + after;
}

std::string ZlibPng(int width, int height, int memLevel, int strategy, int flushEvery) {
  std::string rows;
  for (int y = 0; y < height; ++y) {
    rows += '\0';
    for (int x = 0; x < width * 3; ++x) rows += static_cast<char>((x * 7 + y * 13 + (x * y) % 11) & 0xFF);
  }
  z_stream z{};
  // Level 6 with a 15-bit window and a zlib wrapper; the caller chooses the memory level and
  // strategy.
  deflateInit2(&z, 6, Z_DEFLATED, 15, memLevel, strategy);
  // A flush costs at most an empty block of 5 bytes and a few bits more.
  const std::size_t flushes = flushEvery > 0 ? rows.size() / static_cast<std::size_t>(flushEvery) + 1 : 1;
  // One buffer is large enough for the whole output, so deflate never runs out of room. 30000
  // bytes flushed every 1000 allow 31 flushes, 248 bytes more.
  std::string data(compressBound(static_cast<uLong>(rows.size())) * 2 + 8 * flushes + 4096, '\0');
  z.next_out = reinterpret_cast<Bytef*>(data.data());
  z.avail_out = static_cast<uInt>(data.size());
  for (std::size_t at = 0; at < rows.size();) {
    const std::size_t n = flushEvery > 0 ? std::min<std::size_t>(static_cast<std::size_t>(flushEvery), rows.size() - at)
                                         : rows.size();
    z.next_in = reinterpret_cast<Bytef*>(rows.data() + at);
    z.avail_in = static_cast<uInt>(n);
    at += n;
    // Each piece ends with a sync flush, except the last, which finishes the stream.
    deflate(&z, at == rows.size() ? Z_FINISH : Z_SYNC_FLUSH);
  }
  data.resize(z.total_out);
  deflateEnd(&z);
  return PngHeader(width, height, 8, 2) + Chunk("IDAT", data) + Chunk("IEND", "");
}

std::string BmpWithMasks(int width, int height, int bits, int infoSize, const std::uint32_t (&masks)[4]) {
  const int bytesEach = bits / 8;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 16 bits make 80 bits, 12 bytes.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bits) + 31) / 32 * 4;
  const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
  std::string info = Le32(static_cast<std::uint32_t>(infoSize)) + Le32(static_cast<std::uint32_t>(width)) +
                     Le32(static_cast<std::uint32_t>(height)) + Le16(1) + Le16(bits) + Le32(3) + Le32(imageBytes) +
                     Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  // The classic header's three masks follow it; the 52-byte header holds
  // those three, the newer ones four.
  const bool three = infoSize == 40 || infoSize == 52;
  // Compression 3 (bit fields). The 40-byte header is followed by three masks, the 52-byte header
  // holds three, and larger ones hold four.
  for (int c = 0; c < (three ? 3 : 4); ++c) info += Le32(masks[c]);
  // Pads to `infoSize`; it adds nothing where the masks already run past it, as after a 40-byte
  // header.
  info += std::string(static_cast<std::size_t>(std::max<int>(infoSize - static_cast<int>(info.size()), 0)), '\0');
  const std::uint32_t used = masks[0] | masks[1] | masks[2] | (three ? 0 : masks[3]);
  std::string pixels;
  std::uint32_t state = 0x2545F491u;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      // Random words limited to the masks' bits, so no pixel sets a bit outside them.
      const std::uint32_t word = (state ^ state >> 16) & used;
      row += bytesEach == 2 ? Le16(static_cast<int>(word)) : Le32(word);
    }
    // Each row is padded to the stride with zeros.
    pixels += row + std::string(stride - row.size(), '\0');
  }
  const auto offset = static_cast<std::uint32_t>(14 + info.size());
  return "BM" + Le32(offset + imageBytes) + Le32(0) + Le32(offset) + info + pixels;
}

std::string BmpOfKind(int width, int height, int bits, int infoSize, bool alpha) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bits) + 31) / 32 * 4;
  const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(height);
  // Bit field masks are used only with a header of 108 bytes or more and at least 16 bits per
  // pixel; otherwise compression is 0.
  const bool masks = infoSize >= 108 && bits >= 16;
  std::string info = Le32(static_cast<std::uint32_t>(infoSize)) + Le32(static_cast<std::uint32_t>(width)) +
                     Le32(static_cast<std::uint32_t>(height)) + Le16(1) + Le16(bits) + Le32(masks ? 3 : 0) +
                     Le32(imageBytes) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
  if (infoSize >= 108) {
    const bool wide = bits == 32;
    // Eight bits per colour for 32-bit pixels, otherwise four; the alpha mask is 0 unless `alpha`
    // is set.
    info += wide ? Le32(0x00FF0000) + Le32(0x0000FF00) + Le32(0x000000FF) + Le32(alpha ? 0xFF000000 : 0)
                 : Le32(0x0F00) + Le32(0x00F0) + Le32(0x000F) + Le32(alpha ? 0xF000 : 0);
    info += std::string(static_cast<std::size_t>(infoSize) - info.size(), '\0');
  }
  std::string palette;
  if (bits <= 8)
    for (int i = 0; i < (1 << bits); ++i) {
      // A grey ramp over the palette: at 4 bits, entry 1 is 17 and entry 15 is 255.
      const char level = static_cast<char>(i * 255 / ((1 << bits) - 1));
      palette += std::string{level, level, level, 0};
    }
  const auto offset = static_cast<std::uint32_t>(14 + info.size() + palette.size());
  std::string pixels(imageBytes, '\0');
  // Patterned pixel bytes, padding included.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 29);
  return "BM" + Le32(offset + imageBytes) + Le32(0) + Le32(offset) + info + palette + pixels;
}

std::string IconHolding(const std::string& png, int directorySide, bool cursor) {
  // In an icon directory, a side of 0 stands for 256.
  const char side = static_cast<char>(directorySide >= 256 ? 0 : directorySide);
  // A 6-byte header (type 1 for an icon, 2 for a cursor, one image), then one 16-byte entry. For
  // an icon its planes and bits are 1 and 32; for a cursor the same fields are a hotspot of 0, 0.
  // The PNG follows at offset 22.
  return Le16(0) + Le16(cursor ? 2 : 1) + Le16(1) + std::string{side, side, 0, 0} + Le16(cursor ? 0 : 1) +
         Le16(cursor ? 0 : 32) + Le32(static_cast<std::uint32_t>(png.size())) + Le32(22) + png;
}

std::string IcnsHolding(const std::string& png) {
  // An "ic10" element of 8 header bytes plus the PNG, inside an icns header whose length counts
  // its own 8 bytes too.
  const auto element = static_cast<std::uint32_t>(8 + png.size());
  return "icns" + Be32(8 + element) + "ic10" + Be32(element) + png;
}

std::string Xbm(int width, int height, bool withBits) {
  std::string text = "#define p_width " + std::to_string(width) + "\n#define p_height " + std::to_string(height) +
                     "\nstatic char p_bits[] = {\n";
  // Each row takes (width + 7) / 8 bytes.
  if (withBits)
    for (int i = 0; i < (width + 7) / 8 * height; ++i) text += i % 3 == 0 ? "0xff, " : "0x18, ";
  else
    text += "0x00";  // the codec reads no picture without one
  return text + "};\n";
}

std::string Svg(int width, int height, bool drawn) {
  const std::string size = "width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
  // The rectangle, when drawn, is red, 8 by 8, at 2, 2.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + size + ">" +
         (drawn ? "<rect x=\"2\" y=\"2\" width=\"8\" height=\"8\" fill=\"red\"/>" : "") + "</svg>\n";
}

std::string Ppm(int width, int height, bool ascii, bool withPixels) {
  // P3 writes samples as text, P6 as bytes; the maximum sample is 255, and without pixels only the
  // header is written.
  std::string ppm = std::string(ascii ? "P3\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (withPixels)
    for (int i = 0; i < width * height * 3; ++i) ppm += ascii ? std::to_string(i * 37 % 256) + " " : std::string(1, static_cast<char>(i * 37));
  return ppm;
}

std::string Tiff(int width, int height, bool withPixels) {
  const auto entry = [](int tag, int type, std::uint32_t value) {
    // Each entry is 12 bytes: tag, type, a count of 1, then the value. A SHORT value takes the
    // first two of its four bytes.
    return Le16(tag) + Le16(type) + Le32(1) + (type == 3 ? Le16(static_cast<int>(value)) + Le16(0) : Le32(value));
  };
  constexpr int kShort = 3, kLong = 4, kEntries = 8;
  // The pixels follow the 8-byte header, the entry count, 8 entries of 12 bytes and the 4-byte
  // next-directory offset: 110.
  const auto dataOffset = static_cast<std::uint32_t>(8 + 2 + 12 * kEntries + 4);
  const auto pixels = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height);
  // Little-endian, with the directory at 8. It gives width, height, 8 bits per sample, no
  // compression, photometric 1, and one strip of `height` rows and width x height bytes at the
  // data offset; 0 ends the directory chain.
  std::string tiff = "II" + Le16(42) + Le32(8) + Le16(kEntries) + entry(256, kLong, static_cast<std::uint32_t>(width)) +
                     entry(257, kLong, static_cast<std::uint32_t>(height)) + entry(258, kShort, 8) +
                     entry(259, kShort, 1) + entry(262, kShort, 1) + entry(273, kLong, dataOffset) +
                     entry(278, kLong, static_cast<std::uint32_t>(height)) + entry(279, kLong, pixels) + Le32(0);
  if (withPixels)
    for (std::uint32_t i = 0; i < pixels; ++i) tiff += static_cast<char>(i * 13);
  return tiff;
}

}  // namespace testsupport
