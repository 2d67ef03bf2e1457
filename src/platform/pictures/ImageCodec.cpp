#include "platform/pictures/ImageCodec.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QIODevice>
#include <QImageWriter>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "platform/drawing/detail/ImageQt.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/pictures/detail/CodecMends.h"
#include "platform/pictures/detail/CodecStream.h"
#include "platform/pictures/detail/Decoders.h"
#include "platform/pictures/detail/EncodedPicture.h"
#include "platform/pictures/detail/RangeSum.h"
#include "platform/process/Memory.h"
#include "platform/process/detail/QtApplication.h"

namespace platform {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool Fail(ImageReadFailure why, const std::string& text, Image& out, std::string* error, ImageReadFailure* failure) {
  out.Destroy();
  SetError(error, text);
  if (failure) *failure = why;
  return false;
}

// The codec's own ceiling on what it allocates for a picture, in MiB, set
// once for the process before the first read: the largest picture any
// caller takes (kMaxImageBytes as 32-bit pixels) in the codec's widest form
// (64 bits a pixel). The gate refuses larger pictures before the codec sees
// a byte, so the codec's own ceiling never decides; it is never changed
// while reads run on other threads.
constexpr int kCodecCeilingMiB = static_cast<int>((kMaxImageBytes * 2 >> 20) + 1);

void SetCodecCeilingOnce() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(kCodecCeilingMiB); });
}

std::atomic<std::int64_t> bytesAdmitted{0};

// Whether a picture of that size is within the caller's bound and what an
// image holds (one of no size is: its damage tells why it is not read).
// Divided, not multiplied: a header's sides may reach 2^31 each, whose
// product of bytes no 64-bit number holds.
bool Allowed(QSize size, std::int64_t maxBytes) {
  return size.height() <= 0 || size.width() <= std::min(maxBytes, kMaxImageBytes) / 4 / size.height();
}

// The system's decoders of GIF and BMP read no picture of this many pixels
// (16384 x 16384) or more, whatever their allocation ceiling: such a
// picture, whose data could be what it declares, is too large here.
constexpr std::int64_t kCodecGifBmpPixels = std::int64_t{1} << 28;

bool CodecReads(const detail::EncodedPicture& picture) {
  const bool gifOrBmp = picture.format == detail::PictureFormat::kGif || picture.format == detail::PictureFormat::kBmp;
  return !gifOrBmp || static_cast<std::int64_t>(picture.width) * picture.height < kCodecGifBmpPixels;
}

// Pictures up to this size are read without asking the system what memory
// is free: asking costs more than decoding them (the program's buttons and
// icons, dozens of them at start-up, are all far smaller), but near the
// end of the room, where its decoder's buffers and its picture may be what
// is left.
constexpr std::int64_t kReadWithoutAskingBytes = std::int64_t{4} << 20;

// The bytes of a picture of `bits` a pixel, its rows padded to 4 bytes as
// the codec's and ours are.
std::int64_t PaddedBytes(const detail::EncodedPicture& picture, int bits) {
  return (static_cast<std::int64_t>(picture.width) * bits + 31) / 32 * 4 * picture.height;
}

// Whether the system codec's picture is kept in its own form when a
// picture is read as it is: 1- and 8-bit pictures without alpha (palettes,
// grey) are; every other form becomes a 32-bit picture.
bool KeepsItsForm(const QImage& image) { return image.depth() <= 8 && !image.hasAlphaChannel(); }

// Rows converted to 32 bits at a time (ConvertToTrueColour).
constexpr int kConvertedRows = 64;

// What a read holds beside the pictures: the decoder's tables, buffers and
// rows in flight, the stream it reads, the band of rows being converted,
// and what the gate keeps for the decoder (its own bytes and the parts'
// map, its copy of the pixel data, or the copy it is about to make), as
// they hold memory.
std::int64_t DecodeWorkBytes(const detail::EncodedPicture& picture, std::int64_t copyBytes) {
  const auto kept = static_cast<std::int64_t>(picture.ownBytes.capacity() +
                                              picture.parts.capacity() * sizeof(detail::CodecPart) +
                                              picture.copy.capacity());
  return (std::int64_t{2} << 20) + static_cast<std::int64_t>(picture.width) * kConvertedRows * 4 * 2 + kept + copyBytes;
}

// How a picture is read: as it is or as 32 bits, the bytes a pixel the
// caller then holds beside it (a copy of it in another form), and the
// encoded bytes it holds in memory while the picture is read (a package's
// member, the clipboard's).
struct ReadForm {
  bool trueColour = false;
  int besidePerPixel = 0;
  std::int64_t heldBytes = 0;
};

// The most memory decoding a picture holds at once: ours when the codec
// decodes into it, else the codec's picture and then ours beside it (in the
// codec's form when the picture keeps it, else at 32 bits); beside them,
// what the codec holds while it decodes (a progressive JPEG's coefficients:
// given back before ours is made, they may stay with the heap, which keeps
// freed memory for the next page: KeepFreedHeapMemory), what it keeps until
// the read's own rows and tables (the parts of the file the codec is given
// are a few kilobytes among them). Once read, ours beside the caller's copy
// of it, when it makes one, and what decoding worked in (the heap keeps it,
// and the decoder's own pages stay). The codec keeps nothing of a file's
// texts and metadata: it is never given them. All the while, the encoded
// bytes the caller holds in memory.
std::int64_t DecodePeak(const detail::EncodedPicture& picture, ReadForm form, std::int64_t copyBytes = 0) {
  const std::int64_t work = DecodeWorkBytes(picture, copyBytes);
  const std::int64_t codec = PaddedBytes(picture, picture.codecBits);
  const bool ours32 = !detail::KeepsItsForm(picture, form.trueColour);
  const std::int64_t ours = ours32 ? PaddedBytes(picture, 32) : codec;
  const std::int64_t decoding = (picture.intoOurs ? ours : codec + ours) + picture.codecWorkBytes + work;
  const std::int64_t beside = static_cast<std::int64_t>(picture.width) * picture.height * form.besidePerPixel;
  return form.heldBytes + std::max(decoding, beside > 0 ? ours + beside + work : ours);
}

// The room a read asks for what decoding the picture holds at once, with
// a copy of `copyBytes` to be made (the encoded bytes held are taken
// already: what is free goes without them): one claim for the whole read,
// grown as the walk learns more, so the copy made and the pixels taken
// from it are counted once (the copy, once made, is among what the picture
// keeps). Small pictures are read without asking.
class ReadRoom {
 public:
  explicit ReadRoom(ReadForm form) : form_(form) {}
  bool Holds(const detail::EncodedPicture& picture, std::int64_t copyBytes = 0) {
    if (TrueColourBytes(picture.width, picture.height) + copyBytes <= kReadWithoutAskingBytes && !NearEndOfRoom())
      return true;
    const auto needed = static_cast<std::uint64_t>(DecodePeak(picture, form_, copyBytes) - form_.heldBytes);
    if (needed <= asked_) return true;
    // The copy is wanted only where memory is free: without it the decoder
    // reads the file where it lies.
    if (!claim_.Ask(needed - asked_, copyBytes > 0)) return false;
    asked_ = needed;
    return true;
  }

 private:
  ReadForm form_;
  MemoryClaim claim_;
  std::uint64_t asked_ = 0;
};

// The codec's picture as a 32-bit picture, with alpha where it has alpha
// (its own channel, or a palette's transparent entries), converted a band
// of rows at a time so that no third picture is held.
bool ConvertToTrueColour(const QImage& source, Image& out) {
  const bool alpha = source.hasAlphaChannel();
  const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  if (!out.CreateReusing(source.width(), source.height(), 32, {.hasAlpha = alpha, .zero = false})) return false;
  const auto rowBytes = static_cast<std::size_t>(source.width()) * 4;
  if (source.format() == format) {
    for (int y = 0; y < source.height(); ++y) std::memcpy(out.Row(y), source.constScanLine(y), rowBytes);
    return true;
  }
  for (int top = 0; top < source.height(); top += kConvertedRows) {
    const int rows = std::min(kConvertedRows, source.height() - top);
    QImage band(source.constBits() + static_cast<qsizetype>(top) * source.bytesPerLine(), source.width(), rows,
                source.bytesPerLine(), source.format());
    band.setColorTable(source.colorTable());
    const QImage converted = band.convertToFormat(format);
    if (converted.isNull()) return false;
    for (int y = 0; y < rows; ++y) std::memcpy(out.Row(top + y), converted.constScanLine(y), rowBytes);
  }
  return true;
}

// What the system's codec made: its picture (a view of `out` when it
// decoded into ours), or why there is none.
struct CodecDecoded {
  QImage image;
  bool intoOut = false;
  bool noRoom = false;  // no picture could be made for the codec to decode into
  std::string damage;   // why the picture it made cannot be taken, beside the codec's own word
};

// The codec's own form of the picture cleared, for it to decode into: what
// its data does not reach reads as palette entry 0. A codec that made a
// picture of its own after all left those pixels as its memory held them.
CodecDecoded DecodeIntoCleared(QImageReader& reader, const detail::EncodedPicture& picture) {
  CodecDecoded decoded;
  QImage cleared(picture.width, picture.height, picture.codecBits == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
  if (cleared.isNull()) {
    decoded.noRoom = true;
    return decoded;
  }
  cleared.fill(0);
  const uchar* bits = cleared.constBits();
  if (!reader.read(&cleared)) return decoded;
  if (cleared.constBits() != bits) {
    decoded.damage = "it decodes to another form";
    return decoded;
  }
  decoded.image = cleared;
  return decoded;
}

// Decodes straight into `out` when the codec's form allows; a codec that
// made a picture of its own after all is copied. Its pages are mapped as
// the decoder writes rows, not before: a picture cut short costs what it
// holds (unless what the codec does not reach is cleared first).
CodecDecoded CodecDecode(QImageReader& reader, const detail::EncodedPicture& picture, Image& out) {
  if (!picture.intoOurs) {
    if (picture.clearFirst) return DecodeIntoCleared(reader, picture);
    return {reader.read()};
  }
  CodecDecoded decoded;
  const QImage::Format format = picture.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  if (!out.CreateReusing(picture.width, picture.height, 32,
                         {.hasAlpha = picture.alpha, .zero = picture.clearFirst, .prefault = false})) {
    decoded.noRoom = true;
    return decoded;
  }
  QImage view(out.Bits(), out.Width(), out.Height(), out.Pitch(), format);
  if (!reader.read(&view)) return decoded;
  decoded.intoOut = view.constBits() == out.Bits() && view.format() == format;
  if (!decoded.intoOut && picture.clearFirst) {
    decoded.damage = "it decodes to another form";
    return decoded;
  }
  decoded.image = view;
  return decoded;
}

// The encoded bytes, read at offsets: by the gate, and by the decoder
// through the parts the gate gives it; from a file, or where they lie.
struct EncodedSource {
  detail::EncodedReader read;
  std::int64_t size = 0;
  std::string_view memory;  // the bytes, where they lie in memory
};

// Why a read failed, in the program's words: the picture, its size where
// known, and the reason.
struct Refusal {
  const std::string& name;
  std::string sized;
  Image& out;
  std::string* error;
  ImageReadFailure* failure;

  bool operator()(ImageReadFailure why, const std::string& text) const {
    return Fail(why, "The picture " + name + text, out, error, failure);
  }
  bool TooLarge() const { return (*this)(ImageReadFailure::kTooLarge, sized + " is too large to read."); }
  bool Damaged(const std::string& why) const {
    return (*this)(ImageReadFailure::kUnreadable, sized + " is damaged: " + why + ".");
  }
  bool PastBound(detail::Bound bound, const std::string& why) const {
    using detail::Bound;
    const ImageReadFailure failure = bound == Bound::kScans    ? ImageReadFailure::kPastScans
                                     : bound == Bound::kPasses ? ImageReadFailure::kPastPasses
                                     : bound == Bound::kCanvas ? ImageReadFailure::kPastCanvas
                                                               : ImageReadFailure::kPastParts;
    return (*this)(failure, sized + " is not read: " + why + ".");
  }
};

// GIF and BMP, read by the system's codec from the parts the gate gives,
// with the mends its reading needs.
bool ReadThroughCodec(const EncodedSource& source, const detail::EncodedPicture& picture, ReadForm form,
                      const Refusal& refuse) {
  Image& out = refuse.out;
  detail::CodecStream stream(source.read, picture);
  if (!stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return Fail(ImageReadFailure::kCannotOpen, "Cannot read the picture " + refuse.name + ".", out, refuse.error,
                refuse.failure);
  // Only the decoder of the format found, whatever others the system has.
  QImageReader reader(&stream, detail::CodecFormatName(picture.format));
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  CodecDecoded decoded = CodecDecode(reader, picture, out);
  QImage& image = decoded.image;
  if (decoded.noRoom) return refuse.TooLarge();
  if (image.isNull())
    return refuse.Damaged(decoded.damage.empty() ? reader.errorString().toStdString() : decoded.damage);
  // The picture made is the one charged: its size, and no wider a form.
  if (image.size() != QSize(picture.width, picture.height)) return refuse.Damaged("it decodes to another size");
  if (image.depth() > picture.codecBits) return refuse.Damaged("it decodes to another form");
  detail::FillPalette(image);
  if (!decoded.intoOut &&
      !(!form.trueColour && KeepsItsForm(image) ? detail::FromQImage(image, out) : ConvertToTrueColour(image, out)))
    return refuse.TooLarge();
  detail::WidenNarrowChannels(picture.narrowBits, out);
  return true;
}

bool ReadImage(const std::string& name, const EncodedSource& source, Image& out, std::string* error,
               ImageReadFailure* failure, std::int64_t maxBytes, ReadForm form) {
  out.Destroy();
  if (failure) *failure = ImageReadFailure::kNone;
  SetCodecCeilingOnce();
  // Our own reading of the header decides, before a decoder sees a byte. A
  // file's pixel data is copied where the memory the program may take has
  // room for it beside the picture; bytes in memory are read where they lie.
  ReadRoom room(form);
  const detail::CopyRoom copyRoom = [&](const detail::EncodedPicture& sized, std::int64_t copyBytes) {
    return Allowed(QSize(sized.width, sized.height), maxBytes) && room.Holds(sized, copyBytes);
  };
  detail::EncodedPicture picture =
      detail::ReadEncodedPicture(source.read, source.size, source.memory.empty() ? copyRoom : detail::CopyRoom{});
  picture.sourceBytes = source.memory;
  Refusal refuse{name, "", out, error, failure};
  if (picture.format == detail::PictureFormat::kNone)
    return refuse(ImageReadFailure::kUnreadable,
                  " is damaged or is no picture this program reads (PNG, JPEG, GIF, BMP).");
  const QSize size(picture.width, picture.height);
  // A JPEG refused before its frame header has no size to tell.
  refuse.sized = size.isEmpty() ? "" : " (" + std::to_string(size.width()) + " x " + std::to_string(size.height()) + ")";
  // Larger than an image holds: too large, whatever its data.
  if (!Allowed(size, kMaxImageBytes)) return refuse.TooLarge();
  // A picture whose data cannot be what its header declares is damaged (a
  // file cut short), told apart from one past a bound of ours and from one
  // the caller's bound or the memory has no room for: judged before them,
  // so that every door names it alike, whatever bound its caller sets.
  if (!picture.damage.empty())
    return picture.pastBound != detail::Bound::kNone ? refuse.PastBound(picture.pastBound, picture.damage)
                                                     : refuse.Damaged(picture.damage);
  if (!Allowed(size, maxBytes) || !CodecReads(picture) || !room.Holds(picture)) return refuse.TooLarge();
  bytesAdmitted.fetch_add(DecodePeak(picture, form), std::memory_order_relaxed);
  if (picture.format != detail::PictureFormat::kPng && picture.format != detail::PictureFormat::kJpeg)
    return ReadThroughCodec(source, picture, form, refuse);
  const detail::Decoded decoded = picture.format == detail::PictureFormat::kPng
                                      ? detail::DecodePng(source.read, picture, form.trueColour, out)
                                      : detail::DecodeJpeg(source.read, picture, form.trueColour, out);
  if (decoded.noRoom) return refuse.TooLarge();
  if (!decoded.read) return refuse.Damaged(decoded.damage);
  return true;
}

// Bytes in memory, read where they lie.
EncodedSource BytesSource(std::string_view bytes) {
  return {[bytes](std::int64_t offset, void* to, std::size_t n) {
            if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return std::size_t{0};
            const std::size_t got = std::min(n, bytes.size() - static_cast<std::size_t>(offset));
            std::memcpy(to, bytes.data() + offset, got);
            return got;
          },
          static_cast<std::int64_t>(bytes.size()), bytes};
}

}  // namespace

namespace {

// `length` bytes from `start` of an open file, read at offsets through its
// descriptor: nothing past them is read. With `sum`, each read is told it.
EncodedSource DescriptorSource(int fd, std::int64_t start, std::int64_t length, detail::RangeSum* sum = nullptr) {
  return {[fd, start, length, sum](std::int64_t offset, void* to, std::size_t n) {
            if (offset < 0 || offset >= length) return std::size_t{0};
            n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), length - offset));
            std::size_t done = 0;
            while (done < n) {
              const ssize_t got = ::pread(fd, static_cast<char*>(to) + done, n - done,
                                          static_cast<off_t>(start + offset) + static_cast<off_t>(done));
              if (got < 0 && errno == EINTR) continue;
              if (got <= 0) break;
              done += static_cast<std::size_t>(got);
            }
            if (sum != nullptr) sum->Saw(offset, to, done);
            return done;
          },
          length};
}

bool ReadImageFile(const std::string& path, Image& out, std::string* error, ImageReadFailure* failure,
                   std::int64_t maxBytes, ReadForm form) {
  // Qt's image plugins: never beside the making of its application object.
  const detail::QtImageWork qt;
  File file;
  std::int64_t length = 0;
  try {
    file.Open(path, File::Mode::kRead);
    length = file.GetLength();
  } catch (const FileError& e) {
    return Fail(ImageReadFailure::kCannotOpen, e.what(), out, error, failure);
  }
  // Read at offsets through the descriptor File opened.
  return ReadImage(path, DescriptorSource(file.Descriptor(), 0, length), out, error, failure, maxBytes, form);
}

}  // namespace

bool LoadImageFile(const std::string& path, Image& out, std::string* error, ImageReadFailure* failure,
                   std::int64_t maxBytes, int besidePerPixel) {
  return ReadImageFile(path, out, error, failure, maxBytes, {.trueColour = false, .besidePerPixel = besidePerPixel});
}

bool LoadImageFileTrueColour(const std::string& path, Image& out, std::string* error, ImageReadFailure* failure,
                             std::int64_t maxBytes) {
  return ReadImageFile(path, out, error, failure, maxBytes, {.trueColour = true});
}

bool LoadImageBytes(std::string_view bytes, Image& out, std::string* error, ImageReadFailure* failure,
                    std::int64_t maxBytes) {
  const detail::QtImageWork qt;
  return ReadImage("in memory", BytesSource(bytes), out, error, failure, maxBytes,
                   {.heldBytes = static_cast<std::int64_t>(bytes.size())});
}

bool LoadImageBytesTrueColour(std::string_view bytes, Image& out, std::string* error, ImageReadFailure* failure,
                              std::int64_t maxBytes) {
  const detail::QtImageWork qt;
  return ReadImage("in memory", BytesSource(bytes), out, error, failure, maxBytes,
                   {.trueColour = true, .heldBytes = static_cast<std::int64_t>(bytes.size())});
}

bool LoadImageRangeTrueColour(int descriptor, std::int64_t offset, std::int64_t length, const std::string& name,
                              Image& out, std::string* error, ImageReadFailure* failure, std::int64_t maxBytes,
                              std::optional<std::uint32_t>* sum) {
  const detail::QtImageWork qt;
  if (sum != nullptr) sum->reset();
  if (descriptor < 0 || offset < 0 || length < 0)
    return Fail(ImageReadFailure::kCannotOpen, "Cannot read the picture " + name + ".", out, error, failure);
  detail::RangeSum summed(descriptor, offset, length);
  const bool read = ReadImage(name, DescriptorSource(descriptor, offset, length, sum != nullptr ? &summed : nullptr),
                              out, error, failure, maxBytes, {.trueColour = true});
  if (read && sum != nullptr) *sum = summed.Whole();
  return read;
}

bool ReadImageDecodeCost(std::string_view bytes, int& width, int& height, std::int64_t& peakBytes) {
  width = height = 0;
  peakBytes = 0;
  const detail::EncodedPicture picture = detail::ReadEncodedPicture(BytesSource(bytes).read, static_cast<std::int64_t>(bytes.size()));
  if (picture.format == detail::PictureFormat::kNone || picture.width <= 0 || picture.height <= 0) return false;
  width = picture.width;
  height = picture.height;
  // A picture larger than an image holds is never decoded: more than any
  // room has.
  peakBytes = Allowed(QSize(width, height), kMaxImageBytes)
                  ? DecodePeak(picture, {.trueColour = true, .heldBytes = static_cast<std::int64_t>(bytes.size())})
                                                             : std::numeric_limits<std::int64_t>::max();
  return true;
}

std::int64_t ImageBytesAdmitted() { return bytesAdmitted.load(std::memory_order_relaxed); }

bool ReadImageSize(std::string_view bytes, int& width, int& height) {
  std::int64_t peakBytes = 0;
  return ReadImageDecodeCost(bytes, width, height, peakBytes);
}

namespace {

// Whether the picture and its format can be written at all.
bool CanWrite(const Image& image, const std::string& name, const std::string& path, std::string* error) {
  if (image.IsNull()) {
    SetError(error, "There is no picture to save.");
    return false;
  }
  if (!CanSaveImageFormat(name)) {
    SetError(error, "Unknown picture format \"" + name + "\" for " + path + ".");
    return false;
  }
  return true;
}

}  // namespace

bool SaveImageFile(const Image& image, const std::string& path, std::string_view format, std::string* error) {
  const std::string name = format.empty() ? ExtensionOf(path) : std::string(format);
  {
    const detail::QtImageWork qt;
    if (!CanWrite(image, name, path, error)) return false;
  }
  // The codec writes to a descriptor opened through File's door (a regular
  // file, never through a link), not to a name it would open itself; and
  // through that File, which asks the room where the file is kept in memory.
  File out;
  try {
    out.Open(path, File::Mode::kCreateWrite);
  } catch (const FileError& e) {
    SetError(error, e.what());
    return false;
  }
  return SaveImageToFile(image, out, name, error);
}

namespace {

// A device for Qt's writers that writes through a File (a save's
// temporary, which is told of every byte), in pieces of its own; the
// file's first bytes go through `stamp` before they are written, so that
// the head is written once. It keeps the first write refused and takes
// every byte after it without writing it, as KeptFailureFile does.
class FileDevice : public QIODevice {
 public:
  FileDevice(File& file, const HeadStamp& stamp) : file_(file), stamp_(stamp) {}
  ~FileDevice() override { QIODevice::close(); }
  FileDevice(const FileDevice&) = delete;
  FileDevice& operator=(const FileDevice&) = delete;
  bool isSequential() const override { return true; }
  int Failure() const { return failure_; }
  // Writes what it holds; false where a write was refused or the stamp
  // refused the head.
  bool Finish() {
    if (stamp_.size > 0 && !stamped_ && failure_ == 0) failure_ = EINVAL;  // shorter than its head
    Hand();
    return failure_ == 0;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (failure_ != 0) return size;
    held_.append(data, static_cast<std::size_t>(size));
    if (!stamped_ && stamp_.size > 0 && held_.size() >= stamp_.size) {
      stamped_ = true;
      if (!stamp_.change(reinterpret_cast<unsigned char*>(held_.data()))) failure_ = EINVAL;
    }
    if ((stamped_ || stamp_.size == 0) && held_.size() >= kPiece) Hand();
    return size;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{64} << 10;
  void Hand() {
    if (failure_ == 0 && !held_.empty()) {
      try {
        file_.Write(held_.data(), held_.size());
      } catch (const FileError& e) {
        failure_ = e.ErrorNumber() != 0 ? e.ErrorNumber() : EIO;
      }
    }
    held_.clear();
  }
  File& file_;
  const HeadStamp& stamp_;
  std::string held_;
  bool stamped_ = false;
  int failure_ = 0;
};

}  // namespace

bool SaveImageToFile(const Image& image, File& file, std::string_view format, std::string* error,
                     const HeadStamp& stamp) {
  const detail::QtImageWork qt;
  const std::string name(format);
  const std::string& path = file.GetPath();
  if (!CanWrite(image, name, path, error)) return false;
  FileDevice device(file, stamp);
  if (!device.open(QIODevice::WriteOnly)) {
    SetError(error, "Cannot write " + path + ".");
    return false;
  }
  const QImage picture = detail::ViewForWriting(image);
  if (picture.isNull()) {
    SetError(error, "Not enough memory to save " + path + ".");
    return false;
  }
  QImageWriter writer(&device, QByteArray::fromStdString(name).toLower());
  const bool written = writer.write(picture);
  const QString why = writer.errorString();
  if (!device.Finish()) {
    SetError(error, "Cannot write " + path + ": " + std::strerror(device.Failure()));
    errno = device.Failure();
    return false;
  }
  if (!written) {
    SetError(error, "Cannot write " + path + ": " + why.toStdString());
    errno = 0;
    return false;
  }
  return true;
}

bool CanSaveImageFormat(std::string_view format) {
  const detail::QtImageWork qt;
  const QByteArray qformat = QByteArray(format.data(), static_cast<qsizetype>(format.size())).toLower();
  return !qformat.isEmpty() && QImageWriter::supportedImageFormats().contains(qformat);
}

}  // namespace platform
