/*
 * Holds the process-wide state of the picture buttons in one function-local Shared: the
 * live-button count, the frame picture, a strip cache keyed by size, and one drawing buffer.
 * AddButton and RemoveButton bracket that state: the first button loads the picture, and the last
 * one frees everything. StripFor looks up a strip by width and height and builds a missing one
 * with MakeStrip, which draws each frame supersampled, box-shrinks it, and then premultiplies the
 * whole strip. AdoptStrip adds a strip built elsewhere to the cache.
 */
#include "app/controls/ButtonStrips.h"

#include <algorithm>

#include "app/base/AppResources.h"
#include "app/controls/ControlLogic.h"
#include "imaging/PnUtil.h"
#include "platform/drawing/Blit.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/ResStrings.h"

namespace app {

using platform::Image;
using platform::RECT;

namespace {

constexpr int kFramePictureString = 275;
// Each frame is rendered at three times the target size before it is shrunk back.
constexpr int kSupersample = 3;

// One frame of the skin drawn into its place in the strip.
void DrawFrame(const Image& picture, int frame, Image& strip, const RECT& target) {
  // Frames are equal slices of the picture width, and integer division drops the remainder: a
  // 200-pixel picture of six frames gives 33-pixel frames, and its last 2 columns are never drawn.
  const int frameWidth = picture.Width() / kFrameCount;
  const RECT source{frame * frameWidth, 0, (frame + 1) * frameWidth, picture.Height()};
  Image large(kSupersample * target.Width(), kSupersample * target.Height(), 32, true);
  Image small(target.Width(), target.Height(), 32, true);
  // If either buffer fails to allocate, the frame is skipped and its place in the strip stays
  // transparent.
  if (large.IsNull() || small.IsNull()) return;
  platform::StretchBits(large, RECT{0, 0, large.Width(), large.Height()}, picture, source,
                        platform::StretchMode::kHalftone);
  // A 24-bit stretch already wrote 255; a 32-bit picture without alpha has
  // only padding there.
  if (!picture.HasAlpha()) imaging::PnUtilSetAlpha(large, 255);
  // A failed shrink also leaves the place transparent; otherwise the same-size stretch below is a
  // plain copy into the strip.
  if (imaging::PnUtilShrinkImage(large, small) != imaging::kResultOk) return;
  platform::StretchBits(strip, target, small, RECT{0, 0, small.Width(), small.Height()},
                        platform::StretchMode::kColorOnColor);
}

}  // namespace

// The shared state behind every static member; it lives until the program ends, but its contents
// live only while a button does.
struct ButtonStrips::Shared {
  int liveButtons = 0;
  Image framePicture;
  struct Entry {
    int width, height;
    std::unique_ptr<Image> strip;  // held by pointer: buttons keep its address
  };
  std::vector<Entry> strips;
  Image buffer;
};

ButtonStrips::Shared& ButtonStrips::State() {
  static Shared shared;
  return shared;
}

std::string ButtonStrips::FramePicturePath() {
  std::string name = platform::LoadResString(kFramePictureString);
  // An empty resource string falls back to the default file name.
  if (name.empty()) name = "button.png";
  return platform::JoinPath(SkinFolder(), name);
}

void ButtonStrips::AddButton() {
  Shared& s = State();
  // Only the change from zero to one button loads the picture. The picture is kept only if it
  // loads, is 24 or 32 bits, and is at least kFrameCount pixels wide; otherwise StripFor returns
  // null.
  if (s.liveButtons++ > 0) return;
  Image picture;
  if (platform::LoadImageFile(FramePicturePath(), picture) && (picture.Bpp() == 24 || picture.Bpp() == 32) &&
      picture.Width() >= kFrameCount)
    s.framePicture = std::move(picture);
}

void ButtonStrips::RemoveButton() {
  Shared& s = State();
  // At zero it returns early, so an extra call cannot underflow the count. The change from one to
  // zero frees the strips, the picture and the buffer, which invalidates every pointer StripFor
  // gave out.
  if (s.liveButtons == 0 || --s.liveButtons > 0) return;
  s.strips.clear();
  s.framePicture.Destroy();
  s.buffer.Destroy();
}

// With width 40, height 24 and margin 2, the result is a (kFrameCount x 40) x 24 strip, and each
// frame is drawn into a 36 x 20 box at frame * 40 + 2. If the margin leaves no inner area, the
// strip stays fully transparent.
Image ButtonStrips::MakeStrip(const Image& framePicture, int width, int height, int margin) {
  Image strip(kFrameCount * width, height, 32, true);  // transparent
  const int innerWidth = width - 2 * margin, innerHeight = height - 2 * margin;
  if (strip.IsNull() || innerWidth <= 0 || innerHeight <= 0) return strip;
  for (int frame = 0; frame < kFrameCount; ++frame) {
    const int left = frame * width + margin;
    DrawFrame(framePicture, frame, strip, RECT{left, margin, left + innerWidth, margin + innerHeight});
  }
  // Premultiplied once, after every frame is in place, because DrawFrame writes straight alpha.
  imaging::PnUtilPremultiplyAlpha(strip);
  return strip;
}

namespace {

template <class Entries>
auto FindStrip(Entries& strips, int width, int height) {
  return std::find_if(strips.begin(), strips.end(),
                      [&](const auto& entry) { return entry.width == width && entry.height == height; });
}

}  // namespace

const Image* ButtonStrips::StripFor(int width, int height, int margin) {
  Shared& s = State();
  if (s.framePicture.IsNull() || width <= 0 || height <= 0) return nullptr;
  // The key is width and height only. The margin is used only when a strip is first made, so a
  // later call with the same size returns that first strip.
  if (auto found = FindStrip(s.strips, width, height); found != s.strips.end()) return found->strip.get();
  auto strip = std::make_unique<Image>(MakeStrip(s.framePicture, width, height, margin));
  if (strip->IsNull()) return nullptr;
  s.strips.push_back({width, height, std::move(strip)});
  return s.strips.back().strip.get();
}

bool ButtonStrips::HasStrip(int width, int height) {
  Shared& s = State();
  return FindStrip(s.strips, width, height) != s.strips.end();
}

void ButtonStrips::AdoptStrip(int width, int height, Image strip) {
  Shared& s = State();
  // Ignored when no button lives, when the strip is null, or when that size is already cached; in
  // the last case the cached strip stays.
  if (s.liveButtons == 0 || strip.IsNull() || HasStrip(width, height)) return;
  s.strips.push_back({width, height, std::make_unique<Image>(std::move(strip))});
}

const Image* ButtonStrips::FramePicture() {
  const Shared& s = State();
  return s.framePicture.IsNull() ? nullptr : &s.framePicture;
}

Image& ButtonStrips::Buffer(int width, int height) {
  Image& buffer = State().buffer;
  // Each side only grows: a 100 x 20 buffer asked for 50 x 40 becomes 100 x 40.
  if (buffer.IsNull() || buffer.Width() < width || buffer.Height() < height)
    buffer.Create(std::max(width, buffer.Width()), std::max(height, buffer.Height()), 32, true);
  return buffer;
}

int ButtonStrips::StripCount() { return static_cast<int>(State().strips.size()); }

bool ButtonStrips::HasFramePicture() { return !State().framePicture.IsNull(); }

}  // namespace app
