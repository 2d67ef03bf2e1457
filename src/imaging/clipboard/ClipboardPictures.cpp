#include "imaging/clipboard/ClipboardPictures.h"

#include <cstdio>

#include "imaging/ImagingResult.h"
#include "imaging/PictureReadCode.h"
#include "imaging/PixelOps.h"
#include "platform/drawing/Blit.h"
#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"

namespace imaging {
namespace {

constexpr int kOutOfMemory = -1;
constexpr int kNoTempFile = -9;
constexpr int kPngNotSaved = -12;

}  // namespace

bool MakeClipboardBitmap(const platform::Image& premultiplied, platform::COLORREF background, platform::Image& out,
                         int& code) {
  out.Destroy();
  const int w = premultiplied.Width(), h = premultiplied.Height();
  if (premultiplied.IsNull() || !out.Create(w, h, 24)) {
    code = kOutOfMemory;
    return false;
  }
  out.Fill(platform::Bgra::FromColorRef(background));
  platform::BlendFunction blend;
  blend.sourceAlpha = premultiplied.Bpp() == 32;
  const platform::RECT whole{0, 0, w, h};
  if (!platform::AlphaBlendBits(out, whole, premultiplied, whole, blend)) {
    out.Destroy();
    code = kOutOfMemory;
    return false;
  }
  return true;
}

bool MakeClipboardPng(const platform::Image& image, std::string& out, int& code) {
  out.clear();
  std::string temp;
  if (!platform::MakeTempFile("crv", temp)) {
    code = kNoTempFile;
    return false;
  }
  bool ok = platform::SaveImageFile(image, temp, "png");
  if (!ok)
    code = kPngNotSaved;
  else if (!(ok = platform::ReadWholeFile(temp, out, platform::kMaxImageBytes)))
    code = kNoTempFile;
  std::remove(temp.c_str());
  return ok;
}

int CopyImageToClipboard(platform::Image& image, bool premultiplied, unsigned formats,
                         platform::COLORREF background) {
  int code = 0;
  platform::Image bitmap;
  bool haveBitmap = false;
  if (formats & (kClipboardBitmap | kClipboardMetafile)) {
    if (!premultiplied) PnUtilPremultiplyAlpha(image);
    premultiplied = true;
    if (formats & kClipboardBitmap) haveBitmap = MakeClipboardBitmap(image, background, bitmap, code);
    // No metafile can be made here: that format alone makes nothing.
  }
  std::string png;
  bool havePng = false;
  if (formats & kClipboardPng) {
    if (premultiplied) PnUtilUnpremultiplyAlpha(image);
    havePng = MakeClipboardPng(image, png, code);
  }
  if (!haveBitmap && !havePng) return kClipboardNothingMade;
  if (!platform::SetClipboardPictures(havePng ? &png : nullptr, haveBitmap ? &bitmap : nullptr)) return kOutOfMemory;
  return code;
}

bool CanPasteImage() {
  const platform::ClipboardFormats formats = platform::ClipboardPictureFormats();
  return formats.png || formats.bitmap;
}

int PasteImageFromClipboard(platform::Image& image) {
  image.Destroy();
  const platform::ClipboardFormats formats = platform::ClipboardPictureFormats();
  platform::ImageReadFailure failure = platform::ImageReadFailure::kNone;
  // Each is read as the 32-bit picture pasted, with no copy beside it.
  if (formats.png) {
    // A PNG that cannot be read fails the paste; the bitmap is not tried.
    // A picture from another program may be as large as a page holds.
    if (!platform::LoadClipboardPng(image, &failure)) return PictureReadCode(failure);
    if (!image.HasAlpha()) {
      PnUtilSetAlpha(image, 255);
      image.SetHasAlpha(true);
    }
    return 0;
  }
  if (!formats.bitmap) return 0;
  bool ownAlpha = false;
  if (!platform::GetClipboardBitmap(image, &failure, &ownAlpha)) return PictureReadCode(failure);
  // A bitmap has no transparency: every pixel comes out opaque. Another
  // program's GIF keeps its transparent colour, as the file inserted does.
  if (!ownAlpha || !image.HasAlpha()) PnUtilSetAlpha(image, 255);
  image.SetHasAlpha(true);
  return 0;
}

}  // namespace imaging
