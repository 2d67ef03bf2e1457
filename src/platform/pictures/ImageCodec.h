#pragma once
// Reading and writing ordinary image files. Files hold straight alpha, as
// Image's alpha flag assumes; a picture kept premultiplied is turned back
// before it is saved.
//
// Every picture read passes one gate before it is decoded
// (detail/EncodedPicture): its own header, read by us, says which of PNG,
// JPEG, GIF and BMP it is, its size, and whether its data can be the
// picture it declares, before any pixel is allocated. The decoder is given
// only the parts of the file that make its pixels, from one copy of a
// file's pixel data the gate read as it walked it (so a file rewritten
// meanwhile gives the picture as it was read; what lies past the copy's
// bounds is read where it lies), and reads nothing past the picture's
// rows. It is read up to the caller's bound (at most kMaxImageBytes as
// 32-bit pixels), as long as the memory free has room for what decoding
// holds at once (asked only for pictures and copies over 4 MiB). A picture
// past one of the gate's own bounds (more scans than it reads...) may be
// whole: it is refused naming the bound, never as damaged. A picture read
// from bytes in memory is charged those bytes too.
// Transparency is kept as stored: an alpha channel, a transparent colour,
// a palette's transparent entries. Pixels a file's data leaves unpainted (a
// BMP's runs that skip them, rows cut short) read as its palette's first
// entry (or clear), never as what memory held; so do indices past its
// palette, whichever way the picture is read. Pictures this program makes
// or accepts always read back. Others (thumbnails, skins, frames) are held
// to an ordinary size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

#include "platform/drawing/Image.h"

namespace platform {

class File;

// Why a picture was not read.
enum class ImageReadFailure {
  kNone,
  kCannotOpen,  // the file cannot be opened, or is no regular file (a FIFO, a device, a folder)
  kUnreadable,  // no picture read here (PNG, JPEG, GIF, BMP), or a damaged one (its data not what its header declares)
  kTooLarge,    // larger than the caller takes, an image holds or the system's decoder reads (GIF and BMP: under
                // 16384 x 16384 pixels), or than the memory free now
  // Past one of the bounds this program reads pictures to: it may be whole; the error names the bound.
  kPastScans,   // a JPEG of more scans than it reads
  kPastPasses,  // a JPEG whose scans pass over its blocks more often than it reads, on average
  kPastCanvas,  // a canvas its data leaves unpainted past the free canvas (a GIF's screen beyond its first frame,
                // a BMP's skipped runs)
  kPastParts,   // more parts than the gate keeps for its decoder, or a GIF of more blocks than its walk takes
};

// Whether the picture was refused at one of the bounds (it may be whole).
constexpr bool IsPastBound(ImageReadFailure failure) { return failure >= ImageReadFailure::kPastScans; }

// The largest picture read unless a caller asks for more, as 32-bit
// pixels: the codec's own customary ceiling.
inline constexpr std::int64_t kOrdinaryImageBytes = std::int64_t{128} << 20;

// Reads the file by its content (not its name: a PNG, JPEG, GIF or BMP
// under any name), opened through File's door
// (never waiting on a FIFO; only regular files). Pictures with transparency
// come out 32-bit with the alpha flag, 1- and 8-bit pictures without it
// with their palette (see Image), the others 32-bit. A picture whose 32-bit pixels would take more
// than `maxBytes` (at most kMaxImageBytes) is not decoded; nor is one whose
// data is too short for the size it declares (damaged). False, with a
// reason in `error` and `failure` (both optional), when the file cannot be
// read or decoded; `out` is then null. A caller that then holds a copy of
// the picture in another form beside it names that copy's bytes a pixel
// (`besidePerPixel`, 4 for 32 bits): the memory free must have room for it
// too, and it is counted with the decoding.
bool LoadImageFile(const std::string& path, Image& out, std::string* error = nullptr,
                   ImageReadFailure* failure = nullptr, std::int64_t maxBytes = kOrdinaryImageBytes,
                   int besidePerPixel = 0);
// The same for a file's bytes already in memory.
bool LoadImageBytes(std::string_view bytes, Image& out, std::string* error = nullptr,
                    ImageReadFailure* failure = nullptr, std::int64_t maxBytes = kOrdinaryImageBytes);

// The same as a 32-bit picture whatever the file holds: with the alpha flag
// when the picture has alpha (its own channel, a transparent colour or
// palette entries); others come out opaque. Pictures the codec decodes as
// 32 bits (PNG and JPEG in colour, BMP of 16 bits and more) are decoded
// straight into `out`; others are converted from the codec's picture a few
// rows at a time, so no third picture is held: the form a page keeps.
bool LoadImageBytesTrueColour(std::string_view bytes, Image& out, std::string* error = nullptr,
                              ImageReadFailure* failure = nullptr, std::int64_t maxBytes = kOrdinaryImageBytes);
// The same for a file.
bool LoadImageFileTrueColour(const std::string& path, Image& out, std::string* error = nullptr,
                             ImageReadFailure* failure = nullptr, std::int64_t maxBytes = kOrdinaryImageBytes);

// The same for `length` bytes from `offset` of a file the caller holds open
// (a package's member where it lies), read at offsets through its
// descriptor, never past them; `name` names the picture in errors. With
// `sum`, a picture read gives the CRC-32 of the `length` bytes as its reads
// found them (each byte as first read; those the reading never asked for,
// past the picture's end or stepped over, read once for it): what tells a
// later copy of them whether they are still the bytes this picture is.
// Nothing there when they could not all be read.
bool LoadImageRangeTrueColour(int descriptor, std::int64_t offset, std::int64_t length, const std::string& name,
                              Image& out, std::string* error = nullptr, ImageReadFailure* failure = nullptr,
                              std::int64_t maxBytes = kOrdinaryImageBytes,
                              std::optional<std::uint32_t>* sum = nullptr);

// The pixel size a picture's header gives, read without decoding it. False
// when the bytes are no picture read here or their header gives no size.
bool ReadImageSize(std::string_view bytes, int& width, int& height);
// The same, and the most memory LoadImageBytesTrueColour holds at once
// while it decodes the picture: its 32-bit pixels, and the codec's own
// picture beside them for forms the codec does not decode into ours, with
// the bytes themselves (the largest number for a picture larger than an
// image holds).
bool ReadImageDecodeCost(std::string_view bytes, int& width, int& height, std::int64_t& peakBytes);

// What the gate has let through to decoding so far in this process: for
// each picture, the memory its decoding holds at its peak as its header
// sizes it. Tests hold a way in to a bound with it.
std::int64_t ImageBytesAdmitted();

// The bytes a picture of that size takes as 32-bit pixels, the form the
// page holds every picture in.
constexpr std::int64_t TrueColourBytes(int width, int height) {
  return static_cast<std::int64_t>(width) * height * 4;
}

// Writes the image in the format named by `format` ("png", "bmp", "jpg",
// ...; any case), or, when it is empty, by the path's extension. A 32-bit
// image keeps its alpha only with the alpha flag. BMP files get the classic
// 40-byte information header. The file is opened through File's door (a
// regular file, never through a link at its name) and the codec writes to
// that descriptor: `path` is a file the program made (MakeTempFile) or a
// temporary of SaveFileSafely, which replaces a user's file. False, with a
// reason in `error` (optional), for an unknown format, a null image or a
// failed write.
bool SaveImageFile(const Image& image, const std::string& path, std::string_view format = {},
                   std::string* error = nullptr);
// A change to a file's first `size` bytes before they are written (a field
// the codec does not fill), so that they are written once: false refuses
// the file (errno EINVAL). None where `size` is 0; a file shorter than
// `size` is refused.
struct HeadStamp {
  std::size_t size = 0;
  std::function<bool(unsigned char* head)> change;
};
// The same through a File open for writing (a save's temporary,
// File::OpenTemporary, which tells the save every byte and asks the room
// where the file is kept in memory), left open and
// named in errors by its path; errno tells why where it was not written.
bool SaveImageToFile(const Image& image, File& file, std::string_view format, std::string* error = nullptr,
                     const HeadStamp& stamp = {});
// Whether SaveImageFile has a writer for the format ("png", "tif", ...; any
// case): the codec's plugins differ from one machine to the next.
bool CanSaveImageFormat(std::string_view format);

}  // namespace platform
