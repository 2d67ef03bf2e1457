// PNG, BMP and JPEG files with their print resolution.
#include "imaging/ImageFiles.h"


#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "imaging/ImagingResult.h"
#include "imaging/detail/SafeSave.h"
#include "platform/files/File.h"
#include "platform/files/HeadLastWriter.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/JpegWriter.h"

namespace imaging {
namespace {

constexpr int kBmpFileHeaderSize = 14;
constexpr int kBmpInfoHeaderSize = 40;
constexpr int kBmpResolutionOffset = 24;  // within the information header: x, then y

void WriteLittleEndian(std::uint32_t value, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Saves through a temporary file beside the target (detail::SaveThroughFile,
// the road of every whole file written): `write` makes the whole file
// through the temporary and answers a result code; only a complete file
// replaces the target. A full disk answers kResultDiskFull, a name left
// alone its refusal's code. `headLast`: the writer writes through
// HeadLastWriter (WriteThroughStream), so that a killed save's temporary
// named from the start begins with the save's own bytes.
template <class Write>
int SaveThroughTemp(const std::string& path, Write write, platform::SaveKind kind = platform::SaveKind::kDocument,
                    bool headLast = false) {
  int result = kResultOk;
  platform::SaveOptions options(kind);
  options.headWrittenLast = options.headHeldWhileSmall = headLast;
  const detail::SaveResult saved = detail::SaveThroughFile(
      path,
      [&](platform::File& file) {
        result = write(file);
        return result == kResultOk;
      },
      options);
  return detail::ImageCodeOf(saved, result);
}

// Sets the two resolution fields of a BMP file's head (its file header and
// information header) before it is written; false where the head is not a
// BMP's with those fields.
bool StampBmpResolution(unsigned char* header, std::uint32_t ppm) {
  const std::uint32_t infoSize = header[14] | header[15] << 8 | header[16] << 16 | static_cast<std::uint32_t>(header[17]) << 24;
  // The fields exist only from the 40-byte information header on.
  if (header[0] != 'B' || header[1] != 'M' || infoSize < kBmpInfoHeaderSize) return false;
  std::uint8_t* info = header + kBmpFileHeaderSize;
  WriteLittleEndian(ppm, info + kBmpResolutionOffset);
  WriteLittleEndian(ppm, info + kBmpResolutionOffset + 4);
  return true;
}

// A C stream whose bytes go through a HeadLastWriter on the save's
// temporary; its close writes what the writer kept.
std::FILE* OpenHeadLastStream(platform::HeadLastWriter& writer) {
  cookie_io_functions_t calls{};
  calls.write = [](void* cookie, const char* bytes, std::size_t n) -> ssize_t {
    return static_cast<platform::HeadLastWriter*>(cookie)->Write(std::string_view(bytes, n)) ? static_cast<ssize_t>(n)
                                                                                              : -1;
  };
  calls.close = [](void* cookie) { return static_cast<platform::HeadLastWriter*>(cookie)->Finish() ? 0 : -1; };
  return ::fopencookie(&writer, "wb", calls);
}

// Runs a writer of C streams on a stream through the open file: its code,
// or kResultDiskFull where the file refused the bytes for want of room on
// its disk, kResultNoMemory for want of memory (a file kept in memory).
// `headLast`: the file is a save's whole temporary (SaveThroughTemp's
// headLast), written through a HeadLastWriter.
template <class Write>
int WriteThroughStream(platform::File& out, Write write, bool headLast = false) {
  std::optional<platform::HeadLastWriter> held;
  if (headLast && out.Temporary() != nullptr) held.emplace(*out.Temporary());
  std::FILE* file = held ? OpenHeadLastStream(*held) : platform::OpenWriteStream(out);
  if (file == nullptr) return kResultNoMemory;
  errno = 0;
  int rc = write(file);
  int writeErrno = errno;
  if (std::fclose(file) != 0 && rc == kResultOk) {
    rc = kResultCannotWrite;
    writeErrno = errno;
  }
  if (rc != kResultOk && platform::IsFullDiskError(writeErrno)) rc = kResultDiskFull;
  if (rc != kResultOk && writeErrno == ENOMEM) rc = kResultNoMemory;
  errno = writeErrno;
  return rc;
}

// Checks shared by the writers; kResultOk when the image and resolution
// can be written.
int CheckImageAndDpi(const platform::Image& image, int dpi) {
  if (image.IsNull()) return kResultBadImage;
  if (DpiToPixelsPerMetre(dpi) < 0) return kResultBadValue;
  return kResultOk;
}

}  // namespace

std::int64_t DpiToPixelsPerMetre(int dpi) {
  if (dpi < 0) return -1;
  const double ppm = std::trunc(dpi * 1000.0 / 25.4) + 1;
  if (ppm > std::numeric_limits<std::int32_t>::max()) return -1;
  return static_cast<std::int64_t>(ppm);
}

int SavePngWithResolution(const platform::Image& image, int dpi, const std::string& path, platform::SaveKind kind) {
  if (const int check = CheckImageAndDpi(image, dpi); check != kResultOk) return check;
  return SaveThroughTemp(
      path,
      [&](platform::File& file) {
        return WriteThroughStream(file, [&](std::FILE* out) { return WritePngFile(image, dpi, out); }, true);
      },
      kind, true);
}

int SavePngInBands(int height, int bandRows, int dpi, const std::string& path, const PngBandSource& source,
                   platform::SaveKind kind) {
  if (height <= 0 || bandRows <= 0) return kResultBadImage;
  if (DpiToPixelsPerMetre(dpi) < 0) return kResultBadValue;
  return SaveThroughTemp(
      path,
      [&](platform::File& file) {
        return WriteThroughStream(file, [&](std::FILE* out) {
          PngRowWriter writer(out);
          int rc = kResultOk;
          for (int top = 0; top < height && rc == kResultOk; top += bandRows) {
            const int rows = std::min(bandRows, height - top);
            const platform::Image* band = nullptr;
            rc = source(top, rows, band);
            if (rc == kResultOk && band == nullptr) rc = kResultBadImage;
            if (rc == kResultOk && top == 0) rc = writer.Begin(*band, height, dpi);
            if (rc == kResultOk) rc = writer.AddRows(*band, rows);
          }
          return rc == kResultOk ? writer.Finish() : rc;
        }, true);
      },
      kind, true);
}

int SaveBmpWithResolution(const platform::Image& image, int dpi, const std::string& path) {
  if (const int check = CheckImageAndDpi(image, dpi); check != kResultOk) return check;
  const auto ppm = static_cast<std::uint32_t>(DpiToPixelsPerMetre(dpi));
  // The resolution goes into the head on its way to the file: the head is
  // written once (a file system may garble a small file's head written again).
  bool bmpHead = true;
  const platform::HeadStamp stamp{kBmpFileHeaderSize + kBmpInfoHeaderSize, [&](unsigned char* head) {
                                    bmpHead = StampBmpResolution(head, ppm);
                                    return bmpHead;
                                  }};
  return SaveThroughTemp(path, [&](platform::File& file) {
    errno = 0;
    if (platform::SaveImageToFile(image, file, "bmp", nullptr, stamp)) return kResultOk;
    return bmpHead ? kResultCannotWrite : kResultBadFile;
  });
}

int SaveImageWithCodec(const platform::Image& image, const std::string& extension, const std::string& path) {
  if (image.IsNull()) return kResultBadImage;
  return SaveThroughTemp(path, [&](platform::File& file) {
    errno = 0;
    if (!platform::SaveImageToFile(image, file, extension)) return kResultCannotWrite;
    // An empty file is no picture: the codec wrote nothing it could.
    return file.GetLength() > 0 ? kResultOk : kResultCannotWrite;
  });
}

namespace {

// The image's rows as the JPEG writer takes them, made in `rgb`; checks
// the image first (kResultOk when it can be written).
int JpegRows(const platform::Image& image, int dpi, std::vector<std::uint8_t>& rgb, platform::JpegRowSource& rows) {
  if (const int check = CheckImageAndDpi(image, dpi); check != kResultOk) return check;
  if (image.Bpp() != 24 && image.Bpp() != 32) return kResultBadImage;
  try {
    rgb.resize(static_cast<std::size_t>(image.Width()) * 3);
  } catch (const std::bad_alloc&) {
    return kResultNoMemory;
  }
  const int bytes = image.Bpp() / 8;
  rows = [&image, &rgb, bytes](int y) {
    const std::uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, p += bytes) {
      rgb[static_cast<std::size_t>(x) * 3] = p[2];
      rgb[static_cast<std::size_t>(x) * 3 + 1] = p[1];
      rgb[static_cast<std::size_t>(x) * 3 + 2] = p[0];
    }
    return rgb.data();
  };
  return kResultOk;
}

// The JPEG's bytes written through the open file (`headLast` as for
// WriteThroughStream).
int WriteJpegThrough(platform::File& out, const platform::Image& image, const platform::JpegRowSource& rows,
                     const platform::JpegSettings& settings, bool headLast = false) {
  return WriteThroughStream(
      out,
      [&](std::FILE* file) {
        int errorNumber = 0;
        const bool written =
            platform::WriteJpegStream(file, image.Width(), image.Height(), rows, settings, nullptr, &errorNumber);
        errno = errorNumber;
        return written ? kResultOk : kResultCannotWrite;
      },
      headLast);
}

}  // namespace

int SaveJpegWithResolution(const platform::Image& image, int dpi, const std::string& path, int quality,
                           platform::SaveKind kind) {
  std::vector<std::uint8_t> rgb;
  platform::JpegRowSource rows;
  if (const int made = JpegRows(image, dpi, rgb, rows); made != kResultOk) return made;
  const platform::JpegSettings settings{quality, dpi, kind};
  return SaveThroughTemp(
      path, [&](platform::File& file) { return WriteJpegThrough(file, image, rows, settings, true); }, kind, true);
}

int WritePngTo(const platform::Image& image, int dpi, platform::File& out) {
  if (const int check = CheckImageAndDpi(image, dpi); check != kResultOk) return check;
  return WriteThroughStream(out, [&](std::FILE* file) { return WritePngFile(image, dpi, file); });
}

int WriteJpegTo(const platform::Image& image, int dpi, int quality, platform::File& out) {
  std::vector<std::uint8_t> rgb;
  platform::JpegRowSource rows;
  if (const int made = JpegRows(image, dpi, rgb, rows); made != kResultOk) return made;
  return WriteJpegThrough(out, image, rows, platform::JpegSettings{quality, dpi, platform::SaveKind::kDocument});
}

}  // namespace imaging
