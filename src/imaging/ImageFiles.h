#pragma once
// Writing a page image to disk with its print resolution recorded in the
// file. A PNG is written in one pass with its pHYs chunk before the
// pixels (PngWrite.cpp); for a BMP the platform codec writes an ordinary
// file first and the header's two pixels-per-metre fields are then
// rewritten. A target is replaced only by a complete file: on
// failure any previous file stays as it was.
//
// Result codes (ImagingResult.h): 0 written; kResultBadImage no bitmap;
// kResultBadValue negative (or too large) resolution; kResultDiskFull the
// disk had no room for the file (no room for its bytes, no file left to
// make, a quota reached: said alike for every format, naming the folder);
// kResultRefusedLink, kResultChangedOnDisk or kResultNameNotTaken for a
// name the save left alone or did not take; kResultCannotWrite the codec
// could not save, or writing failed otherwise; kResultCannotOpen the saved file
// could not be opened again; kResultBadFile it did not read back as the
// format; kResultNoMemory no room for the chunks.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing/Image.h"
#include "platform/files/File.h"
#include "platform/files/TempFiles.h"

struct z_stream_s;

namespace imaging {

// Pixels per metre stored for a resolution in dots per inch:
// trunc(dpi × 1000 / 25.4) + 1 (72 dpi gives 2835). −1 when negative or
// beyond what a file can hold.
std::int64_t DpiToPixelsPerMetre(int dpi);

// `kind` as platform::SaveFileSafely writes the file.
int SavePngWithResolution(const platform::Image& image, int dpi, const std::string& path,
                          platform::SaveKind kind = platform::SaveKind::kDocument);
// Writes the whole PNG to an open file: 8-bit RGB, RGBA with the alpha
// flag, or the palette of a 1- or 8-bit image, the resolution as pHYs
// before the data, each colour row by the filter whose bytes sum smallest
// (palette rows unfiltered), the rows deflated about as small as the usual
// PNG writers' default in about half their time, in IDAT chunks of at most
// 256 KiB. The bytes are written as they are (a premultiplied
// picture stays so). kResultBadImage, kResultBadValue, kResultNoMemory,
// kResultCannotWrite (errno tells why).
int WritePngFile(const platform::Image& image, int dpi, std::FILE* file);
// The same PNG into an open file: a page's member, written straight into
// the page's package. The codes of SavePngWithResolution.
int WritePngTo(const platform::Image& image, int dpi, platform::File& out);
// The same file written a band of rows at a time, for a picture too large
// to hold whole (a page exported at print size): Begin writes all before
// the pixels, for `height` rows of the form of `like` (its width, bits,
// alpha flag and palette); each AddRows deflates the first `rows` rows of
// a band of that form as the file's next rows; Finish ends the pixels when
// every row came, and the file. The bytes are those WritePngFile writes of
// the whole picture. kResultBadImage for a band of another form or rows
// past the height (or missing at the end), and the codes of WritePngFile.
class PngRowWriter {
 public:
  explicit PngRowWriter(std::FILE* file);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;
  int Begin(const platform::Image& like, int height, int dpi);
  int AddRows(const platform::Image& band, int rows);
  int Finish();

 private:
  int Deflate(bool last);
  std::FILE* file_;
  int width_ = 0, bpp_ = 0, rowsLeft_ = 0;
  bool hasAlpha_ = false;
  std::unique_ptr<z_stream_s> stream_;
  std::vector<std::uint8_t> row_, above_, candidates_, filtered_, out_;
};
// A source of a file's rows a band at a time: makes the rows from `top` on
// (at most `rows` of them) and answers the band holding them from its first
// row, or a result code (then band is not read).
using PngBandSource = std::function<int(int top, int rows, const platform::Image*& band)>;
// Saves a PNG of `height` rows, `bandRows` at a time from `source`, through
// a temporary file as SavePngWithResolution does (only a complete file
// replaces the target). Answers the source's failure, or those of
// SavePngWithResolution.
int SavePngInBands(int height, int bandRows, int dpi, const std::string& path, const PngBandSource& source,
                   platform::SaveKind kind = platform::SaveKind::kDocument);
int SaveBmpWithResolution(const platform::Image& image, int dpi, const std::string& path);
// Any other format the platform codec writes (`extension` lower case), as
// the others are saved; an empty file written answers kResultCannotWrite.
int SaveImageWithCodec(const platform::Image& image, const std::string& extension, const std::string& path);
// A baseline JPEG (24- or 32-bit image; the alpha byte is not stored) of
// the quality with the resolution as its density. Library errors are shown
// in a message box and answered with kResultCannotWrite. `kind` as
// platform::SaveFileSafely writes it.
int SaveJpegWithResolution(const platform::Image& image, int dpi, const std::string& path, int quality = 100,
                           platform::SaveKind kind = platform::SaveKind::kDocument);
// The same JPEG into an open file (a page's member), with the same codes.
int WriteJpegTo(const platform::Image& image, int dpi, int quality, platform::File& out);

// ---- PNG chunks: PngChunks.cpp ------------------------------------------
// One chunk as stored: its data length, four type bytes, the data and the
// stored CRC (over type and data).
struct PngChunk {
  std::uint32_t length = 0;
  char type[4] = {};
  std::vector<std::uint8_t> data;
  std::uint32_t crc = 0;
  bool IsType(const char* name) const;
};
// The chunks of a file in order (a doubly linked list).
using PngChunkList = std::list<PngChunk>;

// Reads the chunks up to and including "IEND". kResultCannotOpen when the
// file cannot be opened; kResultBadFile when it does not start with the PNG
// signature, ends early, or a length goes past 2³¹ − 1 or the end of the
// file; kResultNoMemory. The list is empty after a failure.
int PngReadChunks(const std::string& path, PngChunkList& out);
// Sets the resolution: the first pHYs chunk (given 9 bytes of data if it
// had another length) gets dpi as pixels per metre in x and y with the unit
// metre, or, when an IDAT comes first, a new pHYs goes just before it. CRCs
// are brought up to date. kResultBadValue for a resolution out of range.
int PngSetPhys(PngChunkList& chunks, int dpi);
// Recomputes the chunk's CRC from its type and data.
void PngChunkUpdateCrc(PngChunk& chunk);
// The PNG standard's CRC-32 (reflected, polynomial 0xEDB88320).
std::uint32_t PngCrc32(const std::uint8_t* bytes, std::size_t length);
// Creates the file anew with the signature and every chunk; the list is
// freed in every case. kResultCannotOpen or kResultCannotWrite on failure.
int PngWriteChunks(PngChunkList& chunks, const std::string& path);
void PngFreeChunks(PngChunkList& chunks);

}  // namespace imaging
