// QView: the view record of scene files and the background picture's
// reference in it. Every number is big-endian through QFile.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/image/OsUtilDraw.h"
#include "platform/files/Paths.h"
#include "platform/process/Hooks.h"
#include "view/QView.h"

namespace view {
namespace {

// Records of files newer than this version carry the extension.
constexpr int kExtensionVersion = -4;
// Writes, reads and skips QView's record in a scene file. The record has a fixed camera part, a
// packed 32-bit flag word, the background colour, and the lights. Files past kExtensionVersion add
// a size-prefixed extension that starts with the background-picture reference. Reference kind 0
// means no picture, kind 1 a file name resolved against the scene file's folder, and kind 3 a full
// stored path. ReadBackgroundPictureRef returns the bytes it consumed, so ReadRecord can subtract
// them from the stated size and read only the optional fields actually present. A picture that
// fails to load keeps its raw reference so the next write gives it back unchanged.
constexpr int kReferenceFieldSize = 256;
constexpr int kEmptyReferenceSize = 5;
// A reference is 1 kind byte plus a 4-byte size, followed by the 256-byte field when there is one.
// That makes 261 bytes, or 5 for an empty reference.
constexpr int kReferenceSize = 5 + kReferenceFieldSize;
// The extension after the picture reference: six colours, then six ints.
constexpr int kExtensionTail = 72;

bool HasExtension() { return engine::EngContext().formatVersion < kExtensionVersion; }

// The stored text of a path record (from byte 1, zero-terminated).
std::string RecordText(const PicturePathRecord& record) {
  const char* text = reinterpret_cast<const char*>(record.bytes + 1);
  return std::string(text, strnlen(text, kPicturePathSize - 1));
}

// A path record of a stored path; false when it does not fit.
bool MakeRecord(const std::string& stored, PicturePathRecord& out) {
  // Byte 0 holds the length and the last byte is left for the terminating zero, so the text can be
  // at most kPicturePathSize - 2 bytes.
  if (stored.size() > kPicturePathSize - 2) return false;
  out = PicturePathRecord{};
  out.bytes[0] = static_cast<unsigned char>(stored.size());
  std::memcpy(out.bytes + 1, stored.data(), stored.size());
  return true;
}

std::string WrittenPath(const engine::QFile& file) {
  return file.filePath.empty() ? file.GetPath() : file.filePath;
}

int ReadColourComponent(std::int32_t stored) {
  // This inverts the write's ×257: 65535 reads as 255 and 257 reads as 1, while out-of-range
  // stored values are clamped into 0–255.
  const long long value = static_cast<long long>(stored) * 255 / 65535;
  return static_cast<int>(std::clamp<long long>(value, 0, 255));
}

}  // namespace

void QView::WriteRecord(engine::QFile& file) {
  ENG_FATAL_IF(fieldOfView_ < 1 || fieldOfView_ > 255);
  file.WriteInt(drawMode_);
  file.WriteDouble(distance_);
  file.WriteDouble(zoomFactor_);
  file.WriteDouble(cameraSpare_);
  file.WriteInt(projectionKind_);
  file.WriteInt(savedProjectionKind_);
  file.WriteDouble(yaw_);
  file.WriteDouble(pitch_);
  file.WriteDouble(roll_);
  file.WritePoint(target_);
  file.WriteDouble(depthUnit_);

  // Each part of the flag word is held to its bits, so no value spills into
  // its neighbour.
  const unsigned detail = static_cast<unsigned>(std::clamp(detailLevel_, -1, 2) + 1);
  const unsigned high = static_cast<unsigned>(std::clamp(spareBits_, 0, 7)) +
                        8u * static_cast<unsigned>(std::clamp(samplingFactor_, 0, 7)) +
                        64u * static_cast<unsigned>(std::clamp(recordSpare_, 0, 1));
  // The flag word's bits are laid out as follows. Bit 0 is the option flag, bit 1 is set when
  // smoothing is off, and bits 2–4 are cull, outline and guide. Bits 5–6 hold detail + 1, bits
  // 8–15 the grid divisor, and bits 16–23 the field of view. Bits 24–26 hold spareBits_, 27–29 the
  // sampling factor, and bit 30 recordSpare_. For example, detailLevel_ 1 stores 2, which sets bit
  // 6 (64).
  std::uint32_t flags = optionFlag_ & 1u;
  if (smoothShown_ == 0) flags |= 2u;
  if (cullFaces_ != 0) flags |= 4u;
  if (outlineShown_ != 0) flags |= 8u;
  if (guideMode_ != 0) flags |= 16u;
  flags |= 32u * (detail & 1u) + 64u * (detail >= 2 ? 1u : 0u);
  flags |= static_cast<std::uint32_t>(std::clamp(gridDivisor_, 0, 255)) << 8;
  flags |= static_cast<std::uint32_t>(fieldOfView_) << 16;
  flags |= static_cast<std::uint32_t>(high) << 24;
  file.WriteInt(static_cast<std::int32_t>(flags));

  // Components in 0–255 are widened to 0–65535; 255 × 257 = 65535.
  for (int c : background_) file.WriteInt(std::clamp(c, 0, 255) * 257);
  for (int i = 0; i < 2; ++i) {
    file.WriteDouble(lights_.firstAngles[i]);
    file.WriteDouble(lights_.secondAngles[i]);
    file.WriteDouble(lights_.intensities[i]);
  }
  file.WriteDouble(lights_.ambient);
  if (!HasExtension()) return;
  int kind = 0;
  // The extension size covers the reference plus the 72-byte tail. With a picture this is 261 + 72
  // = 333.
  const int referenceSize = GetBackgroundPictureKind(kind, file);
  file.WriteInt(referenceSize + kExtensionTail);
  WriteBackgroundPictureRef(kind, file);
  for (int i = 0; i < 6; ++i) file.WriteDouble(lights_.colours[i]);
  file.WriteInt(lights_.sceneFixed);
  file.WriteInt(shadingKind);
  file.WriteInt(lineKind);
  file.WriteInt(toneFlag);
  file.WriteInt(thinLines_);
  file.WriteInt(nearDivisor_);
}

void QView::ReadRecord(engine::QFile& file) {
  depthUnitAsRead_.reset();  // until the reader notes the scene read with it
  std::int32_t drawMode = 0, kind = 0, savedKind = 0, flagWord = 0;
  file.ReadInt(drawMode);
  SetDrawMode(drawMode);
  file.ReadDouble(distance_);
  file.ReadDouble(zoomFactor_);
  file.ReadDouble(cameraSpare_);
  file.ReadInt(kind);
  file.ReadInt(savedKind);
  projectionKind_ = kind;
  savedProjectionKind_ = savedKind;
  file.ReadDouble(yaw_);
  file.ReadDouble(pitch_);
  file.ReadDouble(roll_);
  file.ReadPoint(target_);
  file.ReadDouble(depthUnit_);

  file.ReadInt(flagWord);
  const auto flags = static_cast<std::uint32_t>(flagWord);
  optionFlag_ = flags & 1u;
  // Bit 1 is set when smoothing is off, hence the inversion.
  smoothShown_ = (flags & 2u) ? 0 : 1;
  SetCullFaces((flags & 4u) != 0);
  SetOutlineShown((flags & 8u) != 0);
  SetGuideMode((flags & 16u) ? 1 : 0);
  const int detail = static_cast<int>((flags >> 5) & 3u);
  // A stored 0 reads as detail level 1; the other values read back as the stored value minus one.
  detailLevel_ = detail == 0 ? 1 : detail - 1;
  const int divisor = static_cast<int>((flags >> 8) & 0xFFu);
  // A zero divisor or field of view reads as the default, so a record written with these bits
  // clear still gets usable values.
  SetGridDivisor(divisor == 0 ? 5 : divisor);
  const int fieldOfView = static_cast<int>((flags >> 16) & 0xFFu);
  fieldOfView_ = fieldOfView == 0 ? kDefaultFieldOfView : fieldOfView;
  spareBits_ = static_cast<int>((flags >> 24) & 7u);
  samplingFactor_ = static_cast<int>((flags >> 27) & 7u);
  recordSpare_ = static_cast<int>((flags >> 30) & 1u);

  std::int32_t stored[3] = {0, 0, 0};
  for (std::int32_t& c : stored) file.ReadInt(c);
  SetBackgroundColor(ReadColourComponent(stored[0]), ReadColourComponent(stored[1]), ReadColourComponent(stored[2]));
  for (int i = 0; i < 2; ++i) {
    file.ReadDouble(lights_.firstAngles[i]);
    file.ReadDouble(lights_.secondAngles[i]);
    file.ReadDouble(lights_.intensities[i]);
  }
  file.ReadDouble(lights_.ambient);
  // A camera or light value that is not a storable number fails the record
  // before any of them is used.
  if (!engine::EngCheckNotTruncated(file, "view record")) {
    InvalidateMatrices();
    return;
  }

  constexpr double kSnap = 0.0314159265358979;  // pi / 100
  auto nearQuarterTurn = [](double angle) { return std::fabs(angle - QuarterTurns(angle) * kHalfPi) < kSnap; };
  if (projectionKind_ == kProjectionParallel && (nearQuarterTurn(yaw_) || nearQuarterTurn(pitch_)))
    DetectAxisFromAngles();
  if (stored[2] > 0 && drawMode_ == 6) toneFlag = 0;

  if (HasExtension()) {
    // 64 bits: a stored size near the int limit must not wrap round.
    std::int32_t stated = 0;
    file.ReadInt(stated);
    std::int64_t left = stated;
    // Each optional block is read only while bytes remain. For 333 stated bytes, the reference
    // leaves 72. The colours and sceneFixed take 52, leaving 20. Then 12, 4 and 4 follow, leaving
    // 0. A shorter extension from an older writer stops early, and the members it lacks keep their
    // current values.
    if (left > 0) left -= ReadBackgroundPictureRef(file);
    if (engine::EngContext().failState == engine::kEngFailFailed) {
      InvalidateMatrices();
      return;
    }
    if (left > 0) {
      for (int i = 0; i < 6; ++i) file.ReadDouble(lights_.colours[i]);
      file.ReadInt(lights_.sceneFixed);
      left -= 52;
    }
    if (left > 0) {
      std::int32_t values[3] = {0, 0, 0};
      for (std::int32_t& v : values) file.ReadInt(v);
      shadingKind = values[0];
      lineKind = values[1];
      toneFlag = values[2];
      left -= 12;
    }
    if (left > 0) {
      std::int32_t thin = 0;
      file.ReadInt(thin);
      thinLines_ = thin;
      left -= 4;
    }
    if (left > 0) {
      std::int32_t divisorValue = 0;
      file.ReadInt(divisorValue);
      // The near plane is divided by it: a damaged value keeps the default.
      if (divisorValue > 0) nearDivisor_ = divisorValue;
      left -= 4;
    }
    // Bytes from a newer writer that this reader does not know are skipped, so the next record
    // starts in the right place.
    if (left > 0) engine::EngSkipRecordBytes(file, left, "view record");
  }
  // A camera or light value that is not a number fails the record.
  engine::EngCheckNotTruncated(file, "view record");
  InvalidateMatrices();
}

void QView::SkipRecord(engine::QFile& file) {
  // The fixed part is skipped as a single block without being parsed. The extension, when present,
  // is skipped by its own stated size.
  constexpr int kFixedSize = 164;
  unsigned char fixed[kFixedSize];
  file.Read(fixed, kFixedSize);
  if (!HasExtension()) return;
  std::int32_t left = 0;
  file.ReadInt(left);
  if (left > 0) engine::EngSkipRecordBytes(file, left, "view record");
}

int QView::GetBackgroundPictureKind(int& kind, const engine::QFile& file) const {
  if (!picture_ || !picture_->HasPixels()) {
    // With no loaded picture, the kind and size come from the kept raw reference, if any. An empty
    // reference is written as kind 0 in 5 bytes.
    kind = unloadedPictureRef_.empty() ? 0 : unloadedPictureRef_[0];
    return unloadedPictureRef_.empty() ? kEmptyReferenceSize : kReferenceSize;
  }
  const std::string stored = RecordText(picturePath_);
  const std::string written = platform::PathToStored(WrittenPath(file));
  // Kind 1 stores just the file name when the picture sits in the same folder as the file being
  // written, so the pair can be moved together. Otherwise kind 3 stores the whole path.
  kind = engine::OsUtilIsSameFolder(stored, written) ? 1 : 3;
  return kReferenceSize;
}

void QView::WriteBackgroundPictureRef(int kind, engine::QFile& file) const {
  if ((!picture_ || !picture_->HasPixels()) && !unloadedPictureRef_.empty()) {
    // The kept 261 bytes are written back unchanged: kind, big-endian size, and field.
    file.Write(unloadedPictureRef_.data(), unloadedPictureRef_.size());
    return;
  }
  const unsigned char kindByte = static_cast<unsigned char>(kind);
  file.Write(&kindByte, 1);
  if (kind == 0) {
    file.WriteInt(0);
    return;
  }
  file.WriteInt(kReferenceFieldSize);
  unsigned char field[kReferenceFieldSize] = {};
  // Only the part after the last backslash is kept, truncated to 254 bytes so the length byte and
  // a terminating zero still fit.
  if (kind == 1) {
    std::string name = RecordText(picturePath_);
    const std::size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    name.resize(std::min<std::size_t>(name.size(), kReferenceFieldSize - 2));
    field[0] = static_cast<unsigned char>(name.size());
    std::memcpy(field + 1, name.data(), name.size());
  } else {
    std::memcpy(field, picturePath_.bytes, kPicturePathSize);
  }
  file.Write(field, kReferenceFieldSize);
}

std::int64_t QView::ReadBackgroundPictureRef(engine::QFile& file) {
  unloadedPictureRef_.clear();
  unsigned char kind = 0;
  std::int32_t size = 0;
  file.Read(&kind, 1);
  file.ReadInt(size);
  // Only kinds 1 and 3 with their 256-byte field name a picture; whatever
  // else a writer put there is skipped by its stated size, so the rest of
  // the record stays in step.
  if ((kind != 1 && kind != 3) || size != kReferenceFieldSize) {
    engine::EngSkipRecordBytes(file, size, "background picture reference");
    // The consumed count is the stated size plus the 5 header bytes, matching what the writer
    // produced.
    return std::int64_t{size} + kEmptyReferenceSize;
  }
  unsigned char field[kReferenceFieldSize] = {};
  file.Read(field, kReferenceFieldSize);
  PicturePathRecord record;
  bool fits = true;
  if (kind == 1) {
    const char* name = reinterpret_cast<const char*>(field + 1);
    // The name is joined to the folder of the scene file being read, including its trailing
    // backslash. If the result is too long for a path record, no load is attempted.
    std::string folder = platform::PathToStored(file.GetPath());
    const std::size_t slash = folder.find_last_of('\\');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    fits = MakeRecord(folder + std::string(name, strnlen(name, kReferenceFieldSize - 1)), record);
  } else {
    std::memcpy(record.bytes, field, kPicturePathSize);
    // The last byte is forced to zero so RecordText always finds an end.
    record.bytes[kPicturePathSize - 1] = 0;
  }
  auto picture = std::make_unique<BackgroundPicture>();
  if (fits) LoadBackgroundPicture(record, *picture);
  if (engine::EngContext().failState == engine::kEngFailFailed) return std::int64_t{size} + kEmptyReferenceSize;
  if (picture->HasPixels()) {
    // FreeBackgroundPicture runs first, and SetBackgroundPicture then also clears the kept
    // reference read before. The path is stored last.
    FreeBackgroundPicture();
    SetBackgroundPicture(std::move(picture));
    SetBackgroundPicturePath(record);
  } else {
    platform::ShowMessage("Could not open back pict");
    // The reference stays as it was read: the picture may come back.
    unloadedPictureRef_.assign(1, kind);
    // The size is rebuilt big-endian, most significant byte first, to match how the reference was
    // stored.
    for (int shift = 24; shift >= 0; shift -= 8)
      unloadedPictureRef_.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(size) >> shift));
    unloadedPictureRef_.insert(unloadedPictureRef_.end(), field, field + kReferenceFieldSize);
  }
  return std::int64_t{size} + kEmptyReferenceSize;
}

}  // namespace view
