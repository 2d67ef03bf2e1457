/*
 * Turns palette-indexed pixels into a one-frame GIF and maps system error numbers to GIF result
 * codes. WriteGif builds the screen header, a 256-entry colour table, a graphic control block and
 * the LZW-compressed image block into one in-memory buffer, then hands it to WriteGifFile in a
 * single write. SaveImageAsGif quantises a 24- or 32-bit image into indexes and a palette first,
 * then calls WriteGif.
 */
#include "imaging/gif/GifWriter.h"

#include <cerrno>
#include <new>
#include <vector>

#include "imaging/detail/SafeSave.h"
#include "imaging/gif/CGifFormat.h"
#include "imaging/gif/CLzwCodec.h"
#include "imaging/gif/GifFile.h"
#include "platform/files/File.h"

namespace imaging {
namespace {

constexpr int kPaletteSize = 256;
constexpr int kCodeSize = 8;
// Matches the palette entry the quantiser reserves as the last one (kQuantizeReserveLast).
constexpr std::uint8_t kTransparentIndex = 255;

}  // namespace

int GifErrorFromErrno(int errorNumber) {
  // Checked before the switch so that every error the platform counts as a full disk becomes
  // kGifDiskFull, whatever its number.
  if (platform::IsFullDiskError(errorNumber)) return kGifDiskFull;
  switch (errorNumber) {
    case 0:
      return kGifOk;
    case ENOMEM:
      return kGifNoMemory;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
    case EMFILE:
    case ENFILE:
    case ETXTBSY:
    case EBUSY:
      return kGifCannotCreate;
    default:
      return kGifFileError;
  }
}

int GifErrorFromFileException(const platform::FileError& error) { return GifErrorFromErrno(error.ErrorNumber()); }

int WriteGif(const std::string& path, const std::uint8_t* indexes, const Palette& palette, int width, int height) {
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return kGifFileError;
  try {
    GifHeader header;
    header.width = static_cast<std::uint16_t>(width);
    header.height = static_cast<std::uint16_t>(height);
    header.packed = 0xF0;
    header.SetTableSize(kPaletteSize);

    CGifFormat::GifColorTable table;
    table.count = kPaletteSize;
    // Copies only as many colours as both hold; table entries past a shorter palette keep their
    // default values.
    for (std::size_t i = 0; i < palette.size() && i < table.entries.size(); ++i) table.entries[i] = palette[i];

    CGifFormat::GraphicControlBlock control;
    control.flags = 0x01;
    control.delay = 0;
    control.transparentIndex = kTransparentIndex;

    CGifFormat::ImageBlock image;
    image.width = header.width;
    image.height = header.height;
    image.codeSize = kCodeSize;
    // The pixel count is multiplied in size_t: 65535 x 65535 is about 4.29 billion, beyond the
    // range of int.
    const std::vector<std::uint8_t> codes =
        LzwEncode(indexes, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kCodeSize);
    image.data.Split(codes.data(), codes.size());

    GifBytes bytes;
    header.Write(bytes);
    table.Write(bytes, kPaletteSize);
    control.Write(bytes);
    image.Write(bytes);
    bytes.push_back(CGifFormat::kTrailer);
    // The whole file is already built, so the callback only writes the buffer and always answers
    // true.
    return WriteGifFile(path, [&](platform::File& file) {
      file.Write(bytes.data(), bytes.size());
      return true;
    });
  } catch (const std::bad_alloc&) {
    return kGifFileError;
  }
}

int SaveImageAsGif(const platform::Image& image, const std::string& path) {
  if (image.IsNull() || (image.Bpp() != 24 && image.Bpp() != 32)) return kGifFileError;
  try {
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()));
    Palette palette;
    QuantizeImage(image, indexes.data(), palette, kPaletteSize, kQuantizeReserveLast, 0);
    return WriteGif(path, indexes.data(), palette, image.Width(), image.Height());
  } catch (const std::bad_alloc&) {
    return kGifFileError;
  }
}

}  // namespace imaging
