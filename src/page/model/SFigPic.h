#pragma once
// The picture shape: a 32-bit picture with alpha stretched over the
// object's box. The picture is kept with premultiplied colour, and so it is
// stored: the page file holds it as a member ("image<id>_.PNG", or ".JPG"
// for pictures that came from JPEG files) with the premultiplied values as
// they are.
//
// A picture costs only itself: a member that cannot be decoded, or whose
// pixels would not fit in what is left of the page's room for pictures
// (PnFile::PictureRoomLeft) or in memory, leaves the shape without a
// picture. It keeps the member as read and writes it back unchanged, and
// stands in as a light grey box, framed and crossed, so that it is seen and
// can be picked, moved or deleted. A member stored as it is in the page's
// package is decoded where it lies and never held whole in memory; one
// kept undecoded stays there (imaging::ArcKeptMember), copied into each
// save a piece at a time, and only while that file is as it was read
// (kResultKeptPictureChanged otherwise). A decoded one is copied from there
// only while the file holds the bytes it was decoded from (their sum as
// read); else it is written from its pixels, a PNG without loss.
#include <memory>
#include <string>
#include <string_view>

#include "imaging/archive/SArchiver.h"
#include "page/model/SFig.h"
#include "page/stored/PnFile.h"
#include "platform/drawing/Image.h"

namespace page {

struct PictureMember;

class SFigPic : public SFig {
 public:
  SFigPic() = default;

  // Why a picture is kept as stored: damaged, past a bound the reader
  // reads pictures to (it may be whole), or no room for it.
  enum class Kept { kNo, kDamaged, kPastBound, kNoRoom };
  Kept KeptAsStored() const { return kept_; }
  // The page's code naming the bound a picture kept past a bound passed
  // (kResultPicturePastScans...); 0 for any other.
  int PastBoundCode() const { return kept_ == Kept::kPastBound ? pastBoundCode_ : 0; }

  int GetTypeId() const override { return kFigPicture; }
  int GetDrawKind() const override { return kDrawKindPicture; }
  bool CanConvertToPicture() const override { return false; }
  // Gives the object the picture's pixel size.
  void AttachToObject(SObj& object) override;
  // A copy of the picture, stored as PNG whatever the original was. Null
  // when the copy cannot be made.
  std::unique_ptr<SFig> Clone() const override;
  // The marker int32 -1 and the member file. A picture whose member bytes
  // were read and not changed since (or that is kept as stored) writes them
  // back as they were.
  void Write(PnFile& file, int objectId) const override;
  // A missing member leaves the picture empty (pages may hold pictures
  // without one); one that cannot be decoded or held keeps it as stored.
  void Read(PnFile& file, int objectId) override;

  // Takes the picture (a picture kept as stored becomes this one). 32-bit
  // pictures are kept as they are; others become opaque 32-bit ones. Unless
  // `premultiplied`, the colour is premultiplied by the alpha. 0, or -1
  // without a picture or when memory runs out (the shape then has none).
  int SetPicture(std::unique_ptr<platform::Image> image, bool jpeg, bool premultiplied) override;
  const platform::Image* GetPicture() const override { return image_.get(); }
  bool IsJpeg() const { return jpeg_; }
  // False for a picture kept as stored: it has no pixels to turn.
  bool MirrorHorizontal() override;

  // Clears the target and, unless V's fill is off, draws the picture (or
  // the stand-in of one kept as stored) stretched into the box less half
  // the scaled margin on each side (of a part: what falls into it). A
  // picture stretched to a moderate size is kept so for the next drawing at
  // that size, which copies from it instead of resampling; a larger one
  // resamples only the source under the part.
  bool DrawRaster(platform::Image& target, const SDrawSize& size, const Prop2DVal& V, bool vectorOnly) override;
  // The kept stretched copy, which DrawRaster copies into `place`.
  const platform::Image* KeptRaster(const SDrawSize& size, const Prop2DVal& V, platform::RECT& place) override;
  // The picture itself, which DrawRaster stretches into `place` where it
  // keeps no copy.
  const platform::Image* StretchedRaster(const SDrawSize& size, const Prop2DVal& V,
                                         platform::RECT& place) const override;
  // The part of the enlarged picture's turned picture a window showed
  // last (the stretch, turn, supersampling and whole size as now): a redraw
  // of the window copies it, a scroll turns only the strip it shows anew.
  const platform::Image* KeptTurnedPart(const SDrawSize& size, const Prop2DVal& V, int factor, platform::SIZE canvas,
                                        platform::SIZE whole, platform::RECT& part) override;
  void KeepTurnedPart(const SDrawSize& size, const Prop2DVal& V, int factor, platform::SIZE canvas,
                      platform::SIZE whole, const platform::RECT& part, const platform::Image& turned) override;
  std::shared_ptr<const platform::Image> KeptTurnedPartAsIs(const SDrawSize& size, const Prop2DVal& V, int factor,
                                                            platform::SIZE canvas, platform::SIZE whole,
                                                            const platform::RECT& part) override;
  // The kept stretched copy turned and shrunk, kept in turn for the next
  // drawing at that size and angle: a turned picture redrawn unchanged
  // (every export of the page, every redraw at the zoom) is copied, not
  // turned again.
  const platform::Image* KeptTurnedRaster(const SDrawSize& size, const Prop2DVal& V, double angle, int factor,
                                          platform::SIZE canvas, platform::SIZE turned) override;
  bool DrawsRasterParts() const override { return true; }
  // The pixels the kept copies of every picture shape hold together, and
  // the most they may.
  static long long KeptPixelsOfAll();
  static constexpr long long kKeptPixelsLimit = 1LL << 26;
  // Inside the box, and on a pixel of the picture whose alpha is not 0 (of
  // a picture kept as stored: anywhere inside).
  bool HitTest(const PropSCVal& P, const Prop2DVal& V, SPoint point, double tolerance) const override;

 private:
  void ForgetStoredBytes();
  // Decodes a member within the page's room for pictures, where it lies or
  // from its bytes; kNo when the picture is taken. A picture past a bound
  // gives its code in `boundCode`.
  Kept Decode(PnFile& file, const PictureMember& member, bool jpeg, int& boundCode);
  // The member to write back as it was read (a picture kept as stored, or
  // one unchanged since it was read), into the page's package or beside
  // its stream; false when there is none to write that way.
  bool WriteAsRead(PnFile& file, int objectId) const;
  // The picture stretched to the place's size, kept for the next drawing
  // at that size (of a drawing of `size`); null when it is too large to
  // keep or cannot be made.
  const platform::Image* Stretched(const platform::RECT& place, const SDrawSize& size);

  // The pixels a kept copy holds, counted against what every picture shape
  // of the program may keep together: a page of many pictures stretched
  // large keeps copies only up to that, and draws the rest without them.
  class KeptShare {
   public:
    KeptShare() = default;
    KeptShare(const KeptShare&) = delete;
    KeptShare& operator=(const KeptShare&) = delete;
    ~KeptShare() { Give(); }
    bool Take(long long pixels);
    void Give();

   private:
    long long held_ = 0;
  };
  void DropScaled();
  void DropTurned();
  void DropTurnedPart();

  std::unique_ptr<platform::Image> image_;
  bool jpeg_ = false;
  PnFile::StreamBytes storedBytes_;  // the member as read, while the picture is unchanged
  // Where the member lies in the file the page was read from, while the
  // picture is unchanged (in place of storedBytes_).
  std::shared_ptr<imaging::ArcKeptMember> storedAt_;
  platform::Image scaled_;   // the picture stretched as last drawn; null after a change
  KeptShare scaledShare_;
  // What the kept turned picture was made from, beside the picture itself.
  struct TurnedFrom {
    platform::RECT place;
    platform::SIZE canvas;
    double angle = 0;
    int factor = 0;
    bool operator==(const TurnedFrom&) const = default;
  };
  TurnedFrom turnedFrom_;
  platform::Image turned_;   // scaled_ turned and shrunk as last drawn; null after a change
  KeptShare turnedShare_;
  // What the kept part of the enlarged picture's turned picture was made
  // from, and where it lies in the whole turned picture.
  struct TurnedPartFrom {
    platform::RECT place;
    platform::SIZE canvas, whole;
    double angle = 0;
    int factor = 0;
    bool operator==(const TurnedPartFrom&) const = default;
  };
  TurnedPartFrom turnedPartFrom_;
  platform::RECT turnedPartAt_{};  // empty when the kept part serves no drawing
  // Shared with a drawing it was handed to (KeptTurnedPartAsIs) until that
  // lets it go; null after a change.
  std::shared_ptr<platform::Image> turnedPart_;
  KeptShare turnedPartShare_;
  bool storedJpeg_ = false;
  Kept kept_ = Kept::kNo;    // without a picture: storedBytes_ are the member to write back
  int pastBoundCode_ = 0;    // with Kept::kPastBound: the bound's code
};

}  // namespace page
