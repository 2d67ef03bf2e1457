#include "platform/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/detail/EncodedPicture.h"
#include "platform/detail/QtBridge.h"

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

// The codec's own ceiling on what it allocates for one picture, in MiB:
// while pictures are read, the most any of them was found to need by its
// header (the codec's picture as the codec counts it, which for some forms
// is larger than ours);
// the codec's own default while none is. The ceiling is the codec's, one
// for the process: a read that began with a smaller need has it raised for
// its time by one that needs more, never lowered below its own.
class DecoderLimit {
 public:
  explicit DecoderLimit(std::int64_t codecBytes)
      : megabytes_(static_cast<int>(std::clamp<std::int64_t>((codecBytes >> 20) + 2, 1, kMaxImageBytes >> 20))) {
    const std::lock_guard<std::mutex> lock(Mutex());
    if (Needs().empty()) Resting() = QImageReader::allocationLimit();
    Needs().insert(megabytes_);
    QImageReader::setAllocationLimit(*Needs().rbegin());
  }
  ~DecoderLimit() {
    const std::lock_guard<std::mutex> lock(Mutex());
    Needs().erase(Needs().find(megabytes_));
    QImageReader::setAllocationLimit(Needs().empty() ? Resting() : *Needs().rbegin());
  }
  DecoderLimit(const DecoderLimit&) = delete;
  DecoderLimit& operator=(const DecoderLimit&) = delete;

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::multiset<int>& Needs() {
    static std::multiset<int> needs;
    return needs;
  }
  // The ceiling while no picture is read, as the reads found it.
  static int& Resting() {
    static int resting = 0;
    return resting;
  }

  int megabytes_;
};

std::atomic<std::int64_t> bytesAdmitted{0};

// Whether a picture of that size is within the caller's bound and what an
// image holds.
bool Allowed(QSize size, std::int64_t maxBytes) {
  return TrueColourBytes(size.width(), size.height()) <= std::min(maxBytes, kMaxImageBytes);
}

// Pictures up to this size are read without asking the system what memory
// is free: asking costs more than decoding them (the program's buttons and
// icons, dozens of them at start-up, are all far smaller), and a system
// without twice this much free could not draw the window anyway.
constexpr std::int64_t kReadWithoutAskingBytes = std::int64_t{4} << 20;

std::int64_t Pixels(const detail::EncodedPicture& picture) {
  return static_cast<std::int64_t>(picture.width) * picture.height;
}

// The bytes of the codec's own picture.
std::int64_t CodecBytes(const detail::EncodedPicture& picture) {
  return (Pixels(picture) * picture.codecBits + 7) / 8;
}

// The most memory decoding a picture holds at once: ours alone when the
// codec decodes into it, else the codec's picture beside ours (for a
// true-colour picture, ours at 32 bits).
std::int64_t DecodePeak(const detail::EncodedPicture& picture, bool trueColour) {
  if (picture.intoOurs) return Pixels(picture) * 4;
  const std::int64_t codecBytes = CodecBytes(picture);
  return codecBytes + (trueColour ? Pixels(picture) * 4 : codecBytes);
}

// Whether the memory free now has room for what decoding the picture holds
// at once.
bool MemoryHolds(const detail::EncodedPicture& picture, bool trueColour) {
  if (TrueColourBytes(picture.width, picture.height) <= kReadWithoutAskingBytes) return true;
  const std::uint64_t free = AvailableMemory();
  return free == 0 || static_cast<std::uint64_t>(DecodePeak(picture, trueColour)) <= free;
}

// The form a true-colour picture of the codec's picture takes: with alpha
// where the picture has an alpha channel of its own; pictures of a palette,
// grey or 24 bits are opaque, as their 32-bit copies always were.
QImage::Format TrueColourFormat(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
      return QImage::Format_RGB32;
    default:
      return image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  }
}

// The codec's picture as a 32-bit picture, converted a band of rows at a
// time so that no third picture is held.
bool ConvertToTrueColour(const QImage& source, Image& out) {
  const QImage::Format format = TrueColourFormat(source);
  if (!out.CreateReusing(source.width(), source.height(), 32,
                         {.hasAlpha = format == QImage::Format_ARGB32, .zero = false}))
    return false;
  constexpr int kBand = 64;
  for (int top = 0; top < source.height(); top += kBand) {
    const int rows = std::min(kBand, source.height() - top);
    QImage band(source.constBits() + static_cast<qsizetype>(top) * source.bytesPerLine(), source.width(), rows,
                source.bytesPerLine(), source.format());
    band.setColorTable(source.colorTable());
    const QImage converted = band.convertToFormat(format);
    if (converted.isNull()) return false;
    for (int y = 0; y < rows; ++y)
      std::memcpy(out.Row(top + y), converted.constScanLine(y), static_cast<std::size_t>(source.width()) * 4);
  }
  return true;
}

// Decodes straight into `out` when the codec's form allows; a codec that
// made a picture of its own after all is copied. Its pages are mapped as
// the decoder writes rows, not before: a picture cut short costs what it
// holds.
QImage Decode(QImageReader& reader, const detail::EncodedPicture& picture, Image& out, bool& intoOut) {
  intoOut = false;
  const QImage::Format format = picture.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  if (!picture.intoOurs ||
      !out.CreateReusing(picture.width, picture.height, 32,
                         {.hasAlpha = picture.alpha, .zero = false, .prefault = false}))
    return reader.read();
  QImage view(out.Bits(), out.Width(), out.Height(), out.Pitch(), format);
  if (!reader.read(&view)) return QImage();
  intoOut = view.constBits() == out.Bits() && view.format() == format;
  return view;
}

// The encoded bytes the reader reads, for a look at them beside it (the
// reader's own position is left alone).
struct EncodedSource {
  detail::EncodedReader read;
  std::int64_t size = 0;
};

bool ReadImage(QIODevice& device, const std::string& name, const EncodedSource& source, Image& out,
               std::string* error, ImageReadFailure* failure, std::int64_t maxBytes, bool trueColour = false) {
  out.Destroy();
  if (failure) *failure = ImageReadFailure::kNone;
  // Our own reading of the header decides, before the codec sees a byte.
  const detail::EncodedPicture picture = detail::ReadEncodedPicture(source.read, source.size);
  if (picture.format == detail::PictureFormat::kNone)
    return Fail(ImageReadFailure::kUnreadable,
                "The picture " + name + " is damaged or is no picture this program reads (PNG, JPEG, GIF, BMP).", out,
                error, failure);
  const QSize size(picture.width, picture.height);
  const std::string sized =
      " (" + std::to_string(size.width()) + " x " + std::to_string(size.height()) + ")";
  if (!Allowed(size, maxBytes))
    return Fail(ImageReadFailure::kTooLarge, "The picture " + name + sized + " is too large to read.", out, error,
                failure);
  // A picture whose data cannot be what its header declares is damaged (a
  // file cut short), told apart from one the memory has no room for.
  if (!picture.damage.empty())
    return Fail(ImageReadFailure::kUnreadable, "The picture " + name + sized + " is damaged: " + picture.damage + ".",
                out, error, failure);
  if (!MemoryHolds(picture, trueColour))
    return Fail(ImageReadFailure::kTooLarge, "The picture " + name + sized + " is too large to read.", out, error,
                failure);
  bytesAdmitted.fetch_add(DecodePeak(picture, trueColour), std::memory_order_relaxed);
  // The codec counts every picture as at least 32 bits a pixel.
  const DecoderLimit limit(Pixels(picture) * std::max(picture.codecBits, 32) / 8);
  // Only the decoder of the format found, whatever others the system has.
  QImageReader reader(&device, detail::CodecFormatName(picture.format));
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  bool intoOut = false;
  const QImage image = Decode(reader, picture, out, intoOut);
  if (image.isNull())
    return Fail(ImageReadFailure::kUnreadable,
                "The picture " + name + " is damaged: " + reader.errorString().toStdString(), out, error, failure);
  if (image.size() != size)
    return Fail(ImageReadFailure::kUnreadable, "The picture " + name + sized + " is damaged: it decodes to another size.",
                out, error, failure);
  if (intoOut) return true;
  if (!(trueColour ? ConvertToTrueColour(image, out) : detail::FromQImage(image, out)))
    return Fail(ImageReadFailure::kTooLarge, "The picture " + name + " is too large to read.", out, error, failure);
  return true;
}

// A buffer that views bytes in memory (the reader only reads: they are not
// copied). False when there are too many of them for the codec.
bool OpenBuffer(std::string_view bytes, QBuffer& buffer) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  buffer.setData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return buffer.open(QIODevice::ReadOnly);
}

// The look beside the reader at bytes in memory.
EncodedSource BytesSource(std::string_view bytes) {
  return {[bytes](std::int64_t offset, void* to, std::size_t n) {
            if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return std::size_t{0};
            const std::size_t got = std::min(n, bytes.size() - static_cast<std::size_t>(offset));
            std::memcpy(to, bytes.data() + offset, got);
            return got;
          },
          static_cast<std::int64_t>(bytes.size())};
}

}  // namespace

bool LoadImageFile(const std::string& path, Image& out, std::string* error, ImageReadFailure* failure,
                   std::int64_t maxBytes) {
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
  // The codec reads the descriptor File opened; the look beside it reads
  // at offsets, leaving the codec's position alone.
  QFile device;
  if (!device.open(file.Descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return Fail(ImageReadFailure::kCannotOpen, "Cannot open the picture " + path + ".", out, error, failure);
  const int fd = file.Descriptor();
  const EncodedSource source{[fd](std::int64_t offset, void* to, std::size_t n) {
                               const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(offset));
                               return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
                             },
                             length};
  return ReadImage(device, path, source, out, error, failure, maxBytes);
}

bool LoadImageBytes(std::string_view bytes, Image& out, std::string* error, ImageReadFailure* failure,
                    std::int64_t maxBytes) {
  const detail::QtImageWork qt;
  QBuffer buffer;
  if (!OpenBuffer(bytes, buffer))
    return Fail(ImageReadFailure::kTooLarge, "The picture is too large to read.", out, error, failure);
  return ReadImage(buffer, "in memory", BytesSource(bytes), out, error, failure, maxBytes);
}

bool LoadImageBytesTrueColour(std::string_view bytes, Image& out, std::string* error, ImageReadFailure* failure,
                              std::int64_t maxBytes) {
  const detail::QtImageWork qt;
  QBuffer buffer;
  if (!OpenBuffer(bytes, buffer))
    return Fail(ImageReadFailure::kTooLarge, "The picture is too large to read.", out, error, failure);
  return ReadImage(buffer, "in memory", BytesSource(bytes), out, error, failure, maxBytes, true);
}

bool ReadImageDecodeCost(std::string_view bytes, int& width, int& height, std::int64_t& peakBytes) {
  width = height = 0;
  peakBytes = 0;
  const detail::EncodedPicture picture = detail::ReadEncodedPicture(BytesSource(bytes).read, static_cast<std::int64_t>(bytes.size()));
  if (picture.format == detail::PictureFormat::kNone || picture.width <= 0 || picture.height <= 0) return false;
  width = picture.width;
  height = picture.height;
  peakBytes = DecodePeak(picture, true);
  return true;
}

std::int64_t ImageBytesAdmitted() { return bytesAdmitted.load(std::memory_order_relaxed); }

bool ReadImageSize(std::string_view bytes, int& width, int& height) {
  std::int64_t peakBytes = 0;
  return ReadImageDecodeCost(bytes, width, height, peakBytes);
}

namespace {

// Writes the picture through the descriptor, which it closes.
bool WriteImageTo(const Image& image, int fd, const std::string& path, const std::string& name, std::string* error) {
  QFile device;
  if (!device.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    SetError(error, "Cannot write " + path + ".");
    return false;
  }
  const QImage copy = detail::ToQImage(image);
  if (copy.isNull()) {
    SetError(error, "Not enough memory to save " + path + ".");
    return false;
  }
  QImageWriter writer(&device, QByteArray::fromStdString(name).toLower());
  const bool written = writer.write(copy);
  const QString why = writer.errorString();
  const bool flushed = device.flush() && device.error() == QFileDevice::NoError;
  device.close();
  if (!written || !flushed) {
    SetError(error, "Cannot write " + path + ": " + (written ? device.errorString() : why).toStdString());
    return false;
  }
  return true;
}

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
  const detail::QtImageWork qt;
  const std::string name = format.empty() ? ExtensionOf(path) : std::string(format);
  if (!CanWrite(image, name, path, error)) return false;
  // The codec writes to a descriptor opened through File's door (a regular
  // file, never through a link), not to a name it would open itself.
  int fd = -1;
  try {
    fd = OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  } catch (const FileError& e) {
    SetError(error, e.what());
    return false;
  }
  return WriteImageTo(image, fd, path, name, error);
}

bool SaveImageToDescriptor(const Image& image, int fd, std::string_view format, const std::string& path,
                           std::string* error) {
  const detail::QtImageWork qt;
  const std::string name(format);
  if (!CanWrite(image, name, path, error)) return false;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    SetError(error, "Cannot write " + path + ".");
    return false;
  }
  return WriteImageTo(image, copy, path, name, error);
}

bool CanSaveImageFormat(std::string_view format) {
  const detail::QtImageWork qt;
  const QByteArray qformat = QByteArray(format.data(), static_cast<qsizetype>(format.size())).toLower();
  return !qformat.isEmpty() && QImageWriter::supportedImageFormats().contains(qformat);
}

}  // namespace platform
