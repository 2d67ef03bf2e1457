#include "page/model/SFigPic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/ImageFiles.h"
#include "imaging/ImagingResult.h"
#include "imaging/PictureReadCode.h"
#include "imaging/PixelOps.h"
#include "page/base/PnFatal.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SObj.h"
#include "page/model/ShapeGeometry.h"
#include "page/stored/PageMembers.h"
#include "page/stored/PnFile.h"
#include "page/stored/PropVal.h"
#include "platform/drawing/Blit.h"
#include "platform/drawing/Dc.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"
#include "platform/process/PixelBlocks.h"

namespace page {
namespace {

// An opaque 32-bit copy of a picture of any other depth. An indexed one is
// looked up a row at a time through its palette: a one-bit picture that
// stores small may hold tens of millions of pixels.
std::unique_ptr<platform::Image> OpaqueCopy(const platform::Image& source) {
  auto copy = std::make_unique<platform::Image>();
  // Every pixel is written below: not cleared first.
  if (!copy->CreateReusing(source.Width(), source.Height(), 32, {.hasAlpha = true, .zero = false})) return nullptr;
  if (source.Bpp() == 24) {
    imaging::PnUtilFillImage(*copy, 0, 255);
    imaging::PnUtilCopyImageBits(source, *copy);
    return copy;
  }
  // As GetBgra reads an index: a byte at 8 bits, else a bit. The colours
  // as the copy's pixel bytes; for bits, the eight pixels of each byte.
  std::array<std::uint32_t, 256> words;
  const std::vector<platform::Bgra>& palette = source.Palette();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const platform::Bgra c = i < palette.size() ? palette[i] : platform::Bgra{0, 0, 0, 255};
    const std::uint8_t bytes[4] = {c.b, c.g, c.r, 255};
    std::memcpy(&words[i], bytes, 4);
  }
  const int width = source.Width();
  const bool indexBytes = source.Bpp() == 8;
  std::vector<std::array<std::uint32_t, 8>> octets(indexBytes ? 0 : 256);
  for (std::size_t v = 0; v < octets.size(); ++v)
    for (std::size_t k = 0; k < 8; ++k) octets[v][k] = words[(v >> (7 - k)) & 1];
  platform::ParallelFor(source.Height(), 16, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const std::uint8_t* in = source.Row(y);
      std::uint8_t* out = copy->Row(y);
      int x = 0;
      if (indexBytes) {
        for (; x < width; ++x) std::memcpy(out + 4 * x, &words[in[x]], 4);
        continue;
      }
      for (; x + 8 <= width; x += 8) std::memcpy(out + 4 * x, octets[in[x >> 3]].data(), 32);
      for (; x < width; ++x) std::memcpy(out + 4 * x, &words[(in[x >> 3] >> (7 - (x & 7))) & 1], 4);
    }
  });
  return copy;
}

// A picture the shape keeps holds its pixels only: the pages past them in
// the last of its block's granules (PixelBlocks.h), which the system maps
// whole as a huge page once its first byte is written, go back to it (a
// picture of 4.8 MB in granules of 2 MiB would hold 6.3 MB).
void HoldOnlyItsPixels(platform::Image& image) {
  if (image.IsNull() || image.CapacityBytes() < platform::image_detail::kHugePixelBytes) return;
  const auto end = reinterpret_cast<std::uintptr_t>(image.Bits()) + image.SizeBytes();
  const std::uintptr_t granuleEnd = (end + platform::kPixelGranule - 1) & ~(platform::kPixelGranule - 1);
  platform::ReleasePages(reinterpret_cast<void*>(end), granuleEnd - end);
}

platform::RECT Moved(const platform::RECT& r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Clears the pixels of a 32-bit picture outside `inner` (which may reach
// past the picture).
void ClearAround(platform::Image& image, const platform::RECT& inner) {
  const int width = image.Width(), height = image.Height();
  const int top = std::clamp(inner.top, 0, height), bottom = std::clamp(inner.bottom, top, height);
  const int left = std::clamp(inner.left, 0, width), right = std::clamp(inner.right, left, width);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.Row(y);
    if (y < top || y >= bottom) {
      std::memset(row, 0, static_cast<std::size_t>(width) * 4);
      continue;
    }
    std::memset(row, 0, static_cast<std::size_t>(left) * 4);
    std::memset(row + static_cast<std::size_t>(right) * 4, 0, static_cast<std::size_t>(width - right) * 4);
  }
}

}  // namespace

void SFigPic::AttachToObject(SObj& object) {
  if (!image_) return;
  PropSCVal placement = object.placement;
  placement.width = image_->Width();
  placement.height = image_->Height();
  object.ApplyPropSC(placement, false);
}

std::unique_ptr<SFig> SFigPic::Clone() const {
  auto copy = std::make_unique<SFigPic>();
  if (kept_ != Kept::kNo) {
    copy->storedBytes_ = storedBytes_;
    copy->storedAt_ = storedAt_;
    copy->storedJpeg_ = storedJpeg_;
    copy->kept_ = kept_;
    copy->pastBoundCode_ = pastBoundCode_;
  } else if (image_) {
    copy->image_ = std::make_unique<platform::Image>(*image_);
    if (copy->image_->IsNull()) return nullptr;
  }
  return copy;
}

int SFigPic::SetPicture(std::unique_ptr<platform::Image> image, bool jpeg, bool premultiplied) {
  image_.reset();
  ForgetStoredBytes();
  kept_ = Kept::kNo;
  if (!image || image->IsNull()) return kResultNoMemory;
  if (image->Bpp() == 32) {
    // Without the alpha flag the fourth byte means nothing: the picture is opaque.
    if (!image->HasAlpha()) imaging::PnUtilSetAlpha(*image, 255);
    image->SetHasAlpha(true);
  } else {
    image = OpaqueCopy(*image);
    if (!image) return kResultNoMemory;
  }
  if (!premultiplied) imaging::PnUtilPremultiplyAlpha(*image);
  HoldOnlyItsPixels(*image);
  image_ = std::move(image);
  jpeg_ = jpeg;
  return kResultOk;
}

bool SFigPic::MirrorHorizontal() {
  if (kept_ != Kept::kNo) return false;
  if (image_) imaging::PnUtilMirrorHorizontal(*image_);
  ForgetStoredBytes();
  return true;
}

void SFigPic::ForgetStoredBytes() {
  storedBytes_.clear();
  storedBytes_.shrink_to_fit();
  storedAt_.reset();
  DropScaled();
  DropTurned();
  DropTurnedPart();
}

namespace {
std::atomic<long long> gKeptPixels{0};
}  // namespace

long long SFigPic::KeptPixelsOfAll() { return gKeptPixels.load(std::memory_order_relaxed); }

bool SFigPic::KeptShare::Take(long long pixels) {
  Give();
  long long now = gKeptPixels.load(std::memory_order_relaxed);
  do {
    if (now + pixels > kKeptPixelsLimit) return false;
  } while (!gKeptPixels.compare_exchange_weak(now, now + pixels, std::memory_order_relaxed));
  held_ = pixels;
  return true;
}

void SFigPic::KeptShare::Give() {
  gKeptPixels.fetch_sub(held_, std::memory_order_relaxed);
  held_ = 0;
}

void SFigPic::DropScaled() {
  scaled_.Destroy();
  scaledShare_.Give();
}

void SFigPic::DropTurned() {
  turned_.Destroy();
  turnedShare_.Give();
}

void SFigPic::DropTurnedPart() {
  turnedPart_.reset();
  turnedPartShare_.Give();
  turnedPartAt_ = {};
}

namespace {

// The box less half the scaled margin on each side, in pixels of the whole
// picture.
platform::RECT PictureBox(const SDrawSize& size) {
  const double m = size.margin * size.scale / 2;
  return {static_cast<int>(m), static_cast<int>(m), static_cast<int>(size.width - m),
          static_cast<int>(size.height - m)};
}

// What a picture kept as stored shows in its box (of a part: what falls
// into it): light grey, framed and crossed in a darker grey.
void DrawStandIn(platform::Image& target, const SDrawSize& size) {
  const platform::RECT box = Moved(PictureBox(size), -size.cutX, -size.cutY);
  if (box.IsEmpty()) return;
  platform::Dc dc(target);
  dc.FillRect(box, platform::MakeRgb(232, 232, 232));
  dc.FrameRect(box, platform::MakeRgb(128, 128, 128));
  dc.SelectPen(platform::Pen{platform::MakeRgb(128, 128, 128), 1});
  dc.MoveTo(box.left, box.top);
  dc.LineTo(box.right - 1, box.bottom - 1);
  dc.MoveTo(box.right - 1, box.top);
  dc.LineTo(box.left, box.bottom - 1);
}

}  // namespace

const platform::Image* SFigPic::Stretched(const platform::RECT& place, const SDrawSize& size) {
  constexpr long long kLargestKept = 1 << 22;  // pixels of a kept copy
  const long long pixels = static_cast<long long>(place.Width()) * place.Height();
  // The picture at its own size is itself. On the screen a picture not
  // turned keeps no copy larger than itself (its supersampled stretch): it
  // would hold more than the picture to save the stretch, and the window
  // keeps the drawing shrunk to what it shows instead (KeepTurnedPart). A
  // turned one turns from its copy at each drawing.
  if (place.Width() == image_->Width() && place.Height() == image_->Height()) {
    DropScaled();
    return image_.get();
  }
  const bool shownAsDrawn = size.mode < kDrawExport && std::fabs(size.angle) <= 1e-6;
  if (pixels > kLargestKept || (shownAsDrawn && pixels > static_cast<long long>(image_->Width()) * image_->Height())) {
    DropScaled();
    return nullptr;
  }
  // The area-averaged stretch writes every pixel: the picture blended onto
  // a cleared one, without the clearing.
  if (scaled_.IsNull() || scaled_.Width() != place.Width() || scaled_.Height() != place.Height()) {
    DropScaled();
    if (!scaledShare_.Take(pixels)) return nullptr;
    if (!scaled_.CreateReusing(place.Width(), place.Height(), 32, {.hasAlpha = true, .zero = false})) {
      scaledShare_.Give();
      return nullptr;
    }
    platform::StretchBits(scaled_, {0, 0, place.Width(), place.Height()}, *image_,
                          {0, 0, image_->Width(), image_->Height()}, platform::StretchMode::kHalftone);
    HoldOnlyItsPixels(scaled_);
  }
  return &scaled_;
}

bool SFigPic::DrawRaster(platform::Image& target, const SDrawSize& size, const Prop2DVal& V, bool /*vectorOnly*/) {
  const auto clearAll = [&target] {
    imaging::PnUtilFillImage(target, 0, 0);
    return true;
  };
  if (!image_) {
    clearAll();
    if (kept_ != Kept::kNo && !V.FillOff()) DrawStandIn(target, size);
    return true;
  }
  // The box's pixels (PictureBox cuts the size down to whole pixels) lie in
  // a whole picture's target, the size at the zoom rounded up and then
  // supersampled: the size worked out at the supersampled scale may lie a
  // rounding error above it.
  PN_FATAL_IF(!size.isPart && (target.Width() < static_cast<int>(size.width) ||
                               target.Height() < static_cast<int>(size.height)),
              "SFig", 345);
  if (V.FillOff()) return clearAll();
  const platform::RECT place = PictureBox(size);
  if (place.IsEmpty()) return clearAll();
  // The box in the work picture (of a part: reaching past it). A picture
  // stretched too large to keep resamples only the source under the part
  // (the mapping stays the one of the whole box).
  const platform::RECT moved = Moved(place, -size.cutX, -size.cutY);
  const platform::Image* stretched = Stretched(place, size);
  if (stretched == nullptr) {
    clearAll();
    platform::AlphaBlendBits(target, moved, *image_, {0, 0, image_->Width(), image_->Height()}, {255, true});
    return true;
  }
  // The copy writes every pixel of the box: only the margin around it is
  // cleared.
  if (target.Bpp() == 32)
    ClearAround(target, moved);
  else
    clearAll();
  platform::StretchBits(target, moved, *stretched, {0, 0, place.Width(), place.Height()},
                        platform::StretchMode::kColorOnColor);
  return true;
}

const platform::Image* SFigPic::KeptRaster(const SDrawSize& size, const Prop2DVal& V, platform::RECT& place) {
  if (!image_ || V.FillOff() || size.cutX != 0 || size.cutY != 0) return nullptr;
  place = PictureBox(size);
  return place.IsEmpty() ? nullptr : Stretched(place, size);
}

const platform::Image* SFigPic::StretchedRaster(const SDrawSize& size, const Prop2DVal& V,
                                                 platform::RECT& place) const {
  if (!image_ || V.FillOff()) return nullptr;
  place = PictureBox(size);
  return place.IsEmpty() ? nullptr : image_.get();
}

const platform::Image* SFigPic::KeptTurnedPart(const SDrawSize& size, const Prop2DVal& V, int factor,
                                               platform::SIZE canvas, platform::SIZE whole, platform::RECT& part) {
  platform::RECT place;
  if (!turnedPart_ || StretchedRaster(size, V, place) == nullptr) {
    DropTurnedPart();
    return nullptr;
  }
  // Made for another drawing: its memory is kept for the part this one
  // makes, most often of the same size.
  if (!(turnedPartFrom_ == TurnedPartFrom{place, canvas, whole, size.angle, factor}) || turnedPartAt_.IsEmpty()) {
    turnedPartAt_ = {};
    return nullptr;
  }
  part = turnedPartAt_;
  return turnedPart_.get();
}

std::shared_ptr<const platform::Image> SFigPic::KeptTurnedPartAsIs(const SDrawSize& size, const Prop2DVal& V,
                                                                   int factor, platform::SIZE canvas,
                                                                   platform::SIZE whole, const platform::RECT& part) {
  platform::RECT kept;
  if (KeptTurnedPart(size, V, factor, canvas, whole, kept) == nullptr || !(kept == part)) return nullptr;
  return turnedPart_;
}

void SFigPic::KeepTurnedPart(const SDrawSize& size, const Prop2DVal& V, int factor, platform::SIZE canvas,
                             platform::SIZE whole, const platform::RECT& part, const platform::Image& turned) {
  constexpr long long kLargestKept = 1 << 22;  // pixels of a kept part
  const long long pixels = static_cast<long long>(part.Width()) * part.Height();
  platform::RECT place;
  if (StretchedRaster(size, V, place) == nullptr || pixels > kLargestKept || turned.Bpp() != 32 ||
      turned.Width() != part.Width() || turned.Height() != part.Height()) {
    DropTurnedPart();
    return;
  }
  // One handed out to a drawing still held is never written over.
  if (!turnedPart_ || turnedPart_.use_count() > 1 || turnedPart_->Width() != part.Width() ||
      turnedPart_->Height() != part.Height()) {
    DropTurnedPart();
    auto made = std::make_shared<platform::Image>();
    if (!turnedPartShare_.Take(pixels) ||
        !made->CreateReusing(part.Width(), part.Height(), 32, {.hasAlpha = true, .zero = false})) {
      DropTurnedPart();
      return;
    }
    HoldOnlyItsPixels(*made);
    turnedPart_ = std::move(made);
  }
  for (int y = 0; y < part.Height(); ++y)
    std::memcpy(turnedPart_->Row(y), turned.Row(y), static_cast<std::size_t>(part.Width()) * 4);
  turnedPartFrom_ = {place, canvas, whole, size.angle, factor};
  turnedPartAt_ = part;
}

const platform::Image* SFigPic::KeptTurnedRaster(const SDrawSize& size, const Prop2DVal& V, double angle, int factor,
                                                  platform::SIZE canvas, platform::SIZE turned) {
  constexpr long long kLargestKept = 1 << 22;  // pixels of a kept turned copy
  platform::RECT place;
  const platform::Image* stretched = KeptRaster(size, V, place);
  const long long pixels = static_cast<long long>(turned.cx) * turned.cy;
  if (stretched == nullptr || pixels > kLargestKept) {
    DropTurned();
    return nullptr;
  }
  const TurnedFrom from{place, canvas, angle, factor};
  if (!turned_.IsNull() && turnedFrom_ == from && turned_.Width() == turned.cx && turned_.Height() == turned.cy)
    return &turned_;
  // Every pixel is written by the turn.
  if (!turnedShare_.Take(pixels) ||
      !turned_.CreateReusing(turned.cx, turned.cy, 32, {.hasAlpha = true, .zero = false}) ||
      imaging::PnUtilRotateShrinkPlacedImage(*stretched, {place.left, place.top}, canvas, turned_, angle, factor) < 0) {
    DropTurned();
    return nullptr;
  }
  HoldOnlyItsPixels(turned_);
  turnedFrom_ = from;
  return &turned_;
}

bool SFigPic::HitTest(const PropSCVal& P, const Prop2DVal& V, SPoint point, double tolerance) const {
  if (!SFig::HitTest(P, V, point, tolerance)) return false;
  if (!image_) return kept_ != Kept::kNo;
  const SPoint d = ToShapeFrame(P, point);
  const SPoint inner = InnerSize(P);
  if (inner.x <= 0 || inner.y <= 0) return false;
  const int px = static_cast<int>(image_->Width() * (inner.x / 2 + d.x) / inner.x);
  const int py = static_cast<int>(image_->Height() * (inner.y / 2 + d.y) / inner.y);
  std::uint32_t colour = 0;
  int alpha = 0;
  imaging::PnUtilGetPixel(*image_, {px, py}, colour, alpha);
  return alpha > 0;
}

namespace {

// The page's code for a kept member's copy that failed.
int CodeOfCopy(int copied) {
  if (copied == imaging::kArcChangedOnDisk) return kResultKeptPictureChanged;
  if (copied == imaging::kArcCodecFailed) return kResultDamaged;
  return copied < 0 ? static_cast<int>(kResultCannotOpen) : static_cast<int>(kResultOk);
}

}  // namespace

bool SFigPic::WriteAsRead(PnFile& file, int objectId) const {
  const bool asRead = kept_ != Kept::kNo || ((storedAt_ || !storedBytes_.empty()) && storedJpeg_ == jpeg_);
  if (!asRead) return false;
  imaging::ArcMember member;
  member.name = PictureMemberName(objectId, storedJpeg_);
  // A PNG or JPEG is deflated already: it lies in the package as it is.
  member.store = true;
  if (storedAt_) {
    // A picture decoded from a file another program changed since (its
    // stamp, or its bytes against their sum as decoded) is written from its
    // pixels; one kept undecoded has no others, and its copy says so. So
    // does a decoded one's copy when the bytes change while it is made.
    if (kept_ == Kept::kNo && !storedAt_->BytesAsRead()) return false;
    // Copied as it lies: a deflated member stays one in a package, and is
    // expanded into a member file of its own.
    const bool expand = storedAt_->Deflated() && !file.HandsMembersOn();
    member.deflated = storedAt_->Deflated() && !expand;
    member.write = [at = storedAt_, expand](platform::File& out) {
      return CodeOfCopy(expand ? at->CopyExpandedTo(out) : at->CopyTo(out));
    };
  } else {
    member.write = [this](platform::File& out) {
      out.Write(storedBytes_.data(), storedBytes_.size());
      return kResultOk;
    };
  }
  file.WriteMember(std::move(member));
  return true;
}

void SFigPic::Write(PnFile& file, int objectId) const {
  file.WriteInt(-1);
  if (WriteAsRead(file, objectId) || !image_) return;
  imaging::ArcMember member;
  member.store = true;
  // The premultiplied values are written as they are; reading takes them
  // back the same way. Encoded straight into the page's package. A JPEG
  // whose bytes its file no longer holds (storedAt_ outlives only them) is
  // written as a PNG: encoding it again would lose some of it.
  const bool jpeg = jpeg_ && !storedAt_;
  member.name = PictureMemberName(objectId, jpeg);
  member.write = [this, jpeg](platform::File& out) {
    const int written = jpeg ? imaging::WriteJpegTo(*image_, 72, 100, out) : imaging::WritePngTo(*image_, 72, out);
    if (written == imaging::kResultNoMemory) return static_cast<int>(kResultNoMemory);
    return written < 0 ? static_cast<int>(kResultDiskFull) : static_cast<int>(kResultOk);
  };
  file.WriteMember(std::move(member));
}

SFigPic::Kept SFigPic::Decode(PnFile& file, const PictureMember& member, bool jpeg, int& boundCode) {
  if (member.noRoom) return Kept::kNoRoom;
  // The picture's own stored bytes vouch for this many bytes of pixels (no
  // picture our writers make compresses further); past them it takes the
  // page's shared room. The gate holds the picture to what fits there once
  // it has judged its damage and bounds (so that a bound is named as every
  // door names it), and to the memory free, before a pixel is allocated.
  constexpr std::int64_t kStoredRatio = 1024;
  const std::int64_t vouched = kStoredRatio * member.storedSize;
  const std::int64_t most = std::clamp<std::int64_t>(file.PictureRoomLeft() + vouched, 0, platform::kMaxImageBytes);
  auto image = std::make_unique<platform::Image>();
  platform::ImageReadFailure failure = platform::ImageReadFailure::kNone;
  // Decoded where it lies: the bytes its reads found are summed, so that
  // only they are ever copied back.
  std::optional<std::uint32_t> sum;
  const bool read =
      member.bytes ? platform::LoadImageBytesTrueColour(std::string_view(member.bytes->data(), member.bytes->size()),
                                                        *image, nullptr, &failure, most)
                   : platform::LoadImageRangeTrueColour(member.at->Descriptor(), member.at->Start(),
                                                        member.at->StoredSize(), file.GetPath(), *image, nullptr,
                                                        &failure, most, &sum);
  if (read && !member.bytes) member.at->SumAsRead(sum);
  if (!read) {
    if (failure == platform::ImageReadFailure::kTooLarge) return Kept::kNoRoom;
    if (!platform::IsPastBound(failure)) return Kept::kDamaged;
    boundCode = imaging::PictureReadCode(failure);
    return Kept::kPastBound;
  }
  const std::int64_t used = platform::TrueColourBytes(image->Width(), image->Height());
  if (SetPicture(std::move(image), jpeg, true) < 0) return Kept::kNoRoom;
  file.UsePictureRoom(std::max<std::int64_t>(used - vouched, 0));
  return Kept::kNo;
}

void SFigPic::Read(PnFile& file, int objectId) {
  file.ReadInt();  // the marker; the picture itself is a member file
  image_.reset();
  ForgetStoredBytes();
  jpeg_ = false;
  kept_ = Kept::kNo;
  // The ".PNG" member first, then the ".JPG" one. A member that does not
  // inflate comes as it is stored, to be kept.
  std::optional<PictureMember> keep;
  bool keepJpeg = false;
  Kept why = Kept::kNo;
  int whyBound = 0;
  for (const bool asJpeg : {false, true}) {
    std::optional<PictureMember> member = TakePictureMember(file, PictureMemberName(objectId, asJpeg));
    if (!member) continue;
    int boundCode = 0;
    const Kept failed = Decode(file, *member, asJpeg, boundCode);
    if (failed == Kept::kNo) {
      // Written back from where it lies, or from its bytes.
      storedAt_ = std::move(member->at);
      if (!storedAt_ && member->bytes) storedBytes_ = std::move(*member->bytes);
      storedJpeg_ = asJpeg;
      return;
    }
    if (why == Kept::kNo) {
      why = failed;
      whyBound = boundCode;
      keep = std::move(member);
      keepJpeg = asJpeg;
    }
  }
  if (why == Kept::kNo) return;  // no member: an empty picture
  // Kept as read, so that saving the page loses nothing of it: its bytes
  // where they were read whole and fit, else where it lies, its bytes
  // summed now so that only they are ever copied.
  image_.reset();
  jpeg_ = false;
  kept_ = why;
  pastBoundCode_ = whyBound;
  storedJpeg_ = keepJpeg;
  if (keep->bytes && (why != Kept::kNoRoom || !keep->at)) {
    storedBytes_ = std::move(*keep->bytes);
    return;
  }
  keep->bytes.reset();
  if (const int sealed = keep->at->Seal(); sealed < 0)
    throw PnFileError(sealed == imaging::kArcChangedOnDisk ? kResultChangedOnDisk : kResultCannotOpen,
                      "the picture member of " + std::to_string(objectId) + " cannot be kept");
  storedAt_ = std::move(keep->at);
}

}  // namespace page
