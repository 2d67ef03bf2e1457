#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "imaging/archive/ArcLayout.h"
#include "imaging/archive/SArchiver.h"
#include "imaging/detail/TrueColour.h"
#include "platform/drawing/Blit.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/JpegWriter.h"
#include "platform/process/Hooks.h"
#include "platform/text/Cp932.h"

namespace imaging {
namespace {

constexpr const char* kThumbNames[3] = {"thumb1.txt", "thumb2.txt", "thumb3.jpg"};
constexpr std::int64_t kThumbCeilings[3] = {kArcThumbnailTextLimit, kArcThumbnailTextLimit,
                                            kArcThumbnailPictureLimit};
constexpr int kThumbnailDpi = 72;
constexpr int kJpegQuality = 100;
// A package's first big-endian int32 is its kind; kinds below this one are
// packages.
constexpr std::int32_t kFirstPackageKind = -99;

std::string Lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool SameNameNoCase(const std::string& name, const char* lowerCase) { return Lowered(name) == lowerCase; }

// Thumbnails are written into the folder of a package about to be made
// (one this process made): working copies, not flushed to the disk.
int WriteBytesTo(const std::string& path, const std::string& bytes) {
  return arc::CodeOfSave(detail::SaveThroughFile(path, [&](platform::File& file) {
    file.Write(bytes.data(), bytes.size());
    return true;
  }, platform::SaveKind::kWorkingCopy));
}

// Whether the file begins with a package kind (a big-endian int32 below
// -99): 1 yes, 0 no (also for a file shorter than that), -9 unreadable.
int BeginsWithPackageKind(const std::string& path) {
  std::uint8_t b[4] = {};
  try {
    platform::File file(path, platform::File::Mode::kRead);
    if (file.Read(b, 4) != 4) return 0;
  } catch (const platform::FileError&) {
    return kArcCannotOpen;
  }
  const auto kind = static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                              std::uint32_t{b[2]} << 8 | b[3]);
  return kind < kFirstPackageKind ? 1 : 0;
}

}  // namespace

int ArcWriteThumbnailFiles(const std::string& folder, const std::string& text1, const std::string& text2,
                           const platform::Image& picture) {
  const std::optional<std::string> bytes1 = platform::Utf8ToCp932(text1);
  const std::optional<std::string> bytes2 = platform::Utf8ToCp932(text2);
  return ArcWriteThumbnailBytes(folder, bytes1, bytes2, picture);
}

int ArcWriteThumbnailBytes(const std::string& folder, const std::optional<std::string>& bytes1,
                           const std::optional<std::string>& bytes2, const platform::Image& picture,
                           const std::string* pictureBytes) {
  std::array<std::string, 3> paths;
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = platform::JoinPath(folder, kThumbNames[i]);
  int result = kArcOk;
  // The second text is written even when the first failed.
  for (std::size_t i = 0; i < 2; ++i) {
    const std::optional<std::string>& bytes = i == 0 ? bytes1 : bytes2;
    if (const int written = bytes ? WriteBytesTo(paths[i], *bytes) : kArcReadWriteFailed; written != kArcOk)
      result = written;
  }
  if (pictureBytes != nullptr) {
    // Encoding a decoded picture again would change its bytes at every save.
    if (const int written = WriteBytesTo(paths[2], *pictureBytes); written != kArcOk) result = written;
  } else if (!picture.IsNull()) {
    if (const int saved = ArcSaveJpeg(picture, paths[2], kThumbnailDpi); saved != 0)
      result = saved == kArcDiskFull ? kArcDiskFull : kArcReadWriteFailed;
  }
  if (result < 0)
    for (const std::string& path : paths) std::remove(path.c_str());
  return result;
}

int ArcExtractThumbnailMembers(const std::string& packagePath, std::string& path1, std::string& path2,
                               std::string& path3) {
  std::array<std::string*, 3> out = {&path1, &path2, &path3};
  for (std::string* p : out) p->clear();
  platform::File package;
  try {
    package.Open(packagePath, platform::File::Mode::kRead);
  } catch (const platform::FileError&) {
    return kArcCannotOpen;
  }
  PackageHeader header;
  std::vector<PackageEntry> entries;
  if (const int read = ArcReadDirectory(package, header, entries); read != kArcOk) return read;
  int found = 0;
  for (const PackageEntry& entry : entries) {
    for (std::size_t k = 0; k < out.size(); ++k) {
      if (!out[k]->empty() || !SameNameNoCase(entry.name, kThumbNames[k])) continue;
      std::string temp;
      std::int64_t written = kArcCannotOpen;
      if (platform::MakeTempFile(std::string("crv") + kThumbNames[k] + ".", temp))
        written = ArcExtractEntry(package, header, entry, temp, kThumbCeilings[k]);
      if (written < 0) {
        if (!temp.empty()) std::remove(temp.c_str());
        for (std::string* p : out)
          if (!p->empty()) std::remove(p->c_str()), p->clear();
        return static_cast<int>(written);
      }
      *out[k] = temp;
      ++found;
    }
    if (found == 3) break;
  }
  return kArcOk;
}

int ArcReadThumbnail(const std::string& packagePath, std::string& text1, std::string& text2,
                     platform::Image& picture) {
  platform::StoredText stored1, stored2;
  const int result = ArcReadThumbnailStored(packagePath, stored1, stored2, picture);
  text1 = std::move(stored1.text);
  text2 = std::move(stored2.text);
  return result;
}

int ArcReadThumbnailStored(const std::string& packagePath, platform::StoredText& text1, platform::StoredText& text2,
                           platform::Image& picture) {
  text1 = {};
  text2 = {};
  ArcPackage package;
  if (const int opened = package.Open(packagePath); opened != kArcOk) return opened;
  return ArcReadThumbnailStored(package, text1, text2, picture);
}

int ArcReadThumbnailStored(ArcPackage& package, platform::StoredText& text1, platform::StoredText& text2,
                           platform::Image& picture, std::string* pictureBytes) {
  text1 = {};
  text2 = {};
  if (pictureBytes != nullptr) pictureBytes->clear();
  // Set while memory running out may leave what was read half made.
  bool thrown = true;
  const std::int64_t result = arc::Guarded([&]() -> std::int64_t {
    // The members are read in memory: a page of many figures reads as many
    // thumbnails, and files for them would only be written to be read back.
    // A member that cannot be read costs only itself.
    // The picture's bytes are held as a member's are (only the pages
    // written touched), each member's asked for before it is read; the
    // texts are small. Its decoding is asked for by the picture's gate,
    // once it has judged the picture.
    std::int64_t first = kArcOk;
    std::optional<MemberBytes> members[3];
    bool found[3] = {};
    for (const PackageEntry& entry : package.Entries()) {
      for (std::size_t k = 0; k < 3; ++k) {
        if (found[k] || !SameNameNoCase(entry.name, kThumbNames[k])) continue;
        found[k] = true;
        MemberBytes bytes;
        if (const std::int64_t read = package.ExtractWithinRoom(entry, bytes, kThumbCeilings[k]); read < 0) {
          if (first == kArcOk) first = read;
          continue;
        }
        members[k] = std::move(bytes);
      }
      if (found[0] && found[1] && found[2]) break;
    }
    const auto view = [](const MemberBytes& bytes) { return std::string_view(bytes.data(), bytes.size()); };
    if (members[0]) text1 = platform::DecodeStoredText(view(*members[0]));
    if (members[1]) text2 = platform::DecodeStoredText(view(*members[1]));
    if (members[2]) {
      picture.Destroy();
      platform::ImageReadFailure failure = platform::ImageReadFailure::kNone;
      if (!platform::LoadImageBytes(view(*members[2]), picture, nullptr, &failure)) {
        const int code = failure == platform::ImageReadFailure::kTooLarge ? kArcNoMemory : kArcCannotOpen;
        if (first == kArcOk) first = code;
      } else if (pictureBytes != nullptr) {
        pictureBytes->assign(view(*members[2]));
      }
    }
    thrown = false;
    return first;
  });
  if (thrown && result == kArcNoMemory) {
    text1 = text2 = {};
    if (pictureBytes != nullptr) pictureBytes->clear();
  }
  return static_cast<int>(result);
}

namespace {

// A 32-bit picture with transparent parts shows them on white, not as the
// colour bytes transparent pixels happen to hold; it is opaque after.
void ShowOnWhite(platform::Image& colour) {
  if (colour.Bpp() != 32 || !colour.HasAlpha()) return;
  for (int y = 0; y < colour.Height(); ++y) {
    std::uint8_t* p = colour.Row(y);
    for (int x = 0; x < colour.Width(); ++x, p += 4) {
      const int a = p[3];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
      p[3] = 255;
    }
  }
  colour.SetHasAlpha(false);
}

int LoadFileThumbnail(const std::string& path, const std::string& extension, std::string& text1, std::string& text2,
                      platform::Image& picture, int side) {
  const std::string ext = Lowered(extension);
  if (ext == "z4t" || ext == "z4h" || ext == "z4i" || ext == "z4w") {
    const int package = BeginsWithPackageKind(path);
    if (package < 0) return package;
    return package ? ArcReadThumbnail(path, text1, text2, picture) : 1;
  }
  if (ext == "z4g" || ext == "z4e" || ext == "z4m") return ArcReadThumbnail(path, text1, text2, picture);
  if (ext == "png" || ext == "jpg" || ext == "bmp" || ext == "gif") {
    // Read as the 32-bit picture drawn from, shown on white where it is
    // transparent in place: no copy of it beside.
    platform::Image loaded;
    if (!platform::LoadImageFileTrueColour(path, loaded)) return kArcCannotOpen;
    ShowOnWhite(loaded);
    if (!picture.Create(side, side, 24)) return kArcNoMemory;
    ArcMakeSquareThumbnail(loaded, picture);
    return kArcOk;
  }
  return 1;
}

}  // namespace

int ArcLoadFileThumbnail(const std::string& path, const std::string& extension, std::string& text1,
                         std::string& text2, platform::Image& picture, int side) {
  // A listing reads many files: one that wants more memory than there is
  // costs its own thumbnail.
  return static_cast<int>(
      arc::Guarded([&]() -> std::int64_t { return LoadFileThumbnail(path, extension, text1, text2, picture, side); }));
}

void ArcMakeSquareThumbnail(const platform::Image& source, platform::Image& target) {
  if (target.IsNull() || target.Width() != target.Height())
    platform::FatalExit("Sorry, Error Quit. \nSArchiver 452");
  target.Fill(platform::Bgra{255, 255, 255, 255});
  if (source.IsNull()) return;
  // An opaque colour picture is drawn from as it is; any other is first
  // copied to 32 bits, its transparent parts shown on white.
  platform::Image copy;
  const bool asItIs = source.Bpp() == 24 || (source.Bpp() == 32 && !source.HasAlpha());
  if (!asItIs) {
    if (!detail::CopyToTrueColour(source, copy)) return;
    ShowOnWhite(copy);
  }
  const platform::Image& colour = asItIs ? source : copy;
  const int side = target.Width(), w = colour.Width(), h = colour.Height();
  platform::RECT to{0, 0, side, side};
  if (h < w) {
    const int height = static_cast<int>(std::int64_t{side} * h / w);
    to.top = (side - height) / 2;
    to.bottom = to.top + height;
  } else {
    const int width = static_cast<int>(std::int64_t{side} * w / h);
    to.left = (side - width) / 2;
    to.right = to.left + width;
  }
  if (to.right <= to.left || to.bottom <= to.top) return;
  platform::StretchBits(target, to, colour, platform::RECT{0, 0, w, h}, platform::StretchMode::kHalftone);
}

namespace {

// The picture's rows as the JPEG writer takes them, made in `row`.
platform::JpegRowSource RowsOf(const platform::Image& picture, std::vector<std::uint8_t>& row) {
  row.resize(static_cast<std::size_t>(picture.Width()) * 3);
  return [&picture, &row](int y) -> const std::uint8_t* {
    for (int x = 0; x < picture.Width(); ++x) {
      const platform::Bgra p = picture.GetBgra(x, y);
      row[static_cast<std::size_t>(x) * 3] = p.r;
      row[static_cast<std::size_t>(x) * 3 + 1] = p.g;
      row[static_cast<std::size_t>(x) * 3 + 2] = p.b;
    }
    return row.data();
  };
}

platform::JpegSettings ThumbnailJpeg(int dpi) {
  platform::JpegSettings settings;
  settings.quality = kJpegQuality;
  settings.dpi = dpi;
  return settings;
}

// The picture as a JPEG in memory; nothing when it cannot be encoded.
std::optional<std::string> JpegBytes(const platform::Image& picture, int dpi) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = ::open_memstream(&buffer, &size);
  if (stream == nullptr) return std::nullopt;
  std::vector<std::uint8_t> row;
  bool encoded = platform::WriteJpegStream(stream, picture.Width(), picture.Height(), RowsOf(picture, row),
                                           ThumbnailJpeg(dpi));
  encoded = std::fclose(stream) == 0 && encoded;
  std::optional<std::string> bytes;
  if (encoded) bytes.emplace(buffer, size);
  std::free(buffer);
  return bytes;
}

}  // namespace

int ArcThumbnailMembers(const std::optional<std::string>& bytes1, const std::optional<std::string>& bytes2,
                        const platform::Image& picture, const std::string* pictureBytes,
                        std::vector<ArcMember>& out) {
  if (!bytes1 || !bytes2) return kArcReadWriteFailed;
  try {
    std::optional<std::string> jpeg;
    // Encoding a decoded picture again would change its bytes at every save.
    if (pictureBytes != nullptr) {
      jpeg = *pictureBytes;
    } else if (!picture.IsNull()) {
      jpeg = JpegBytes(picture, kThumbnailDpi);
      if (!jpeg) return kArcReadWriteFailed;
    }
    std::vector<ArcMember> made;
    made.push_back(ArcBytesMember(kThumbNames[0], *bytes1));
    made.push_back(ArcBytesMember(kThumbNames[1], *bytes2));
    if (jpeg) made.push_back(ArcBytesMember(kThumbNames[2], std::move(*jpeg)));
    out.reserve(out.size() + made.size());
    for (ArcMember& member : made) out.push_back(std::move(member));
  } catch (const std::bad_alloc&) {
    return kArcNoMemory;
  }
  return kArcOk;
}

int ArcSaveJpeg(const platform::Image& picture, const std::string& path, int dpi) {
  if (picture.IsNull()) return -1;
  std::vector<std::uint8_t> row;
  int errorNumber = 0;
  if (platform::WriteJpegFile(path, picture.Width(), picture.Height(), RowsOf(picture, row), ThumbnailJpeg(dpi),
                              nullptr, &errorNumber))
    return 0;
  return ArcErrorFromErrno(errorNumber) == kArcDiskFull ? kArcDiskFull : -1;
}

}  // namespace imaging
