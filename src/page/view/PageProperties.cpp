/*
 * Moves the page's title, description and thumbnail between the document and the properties
 * dialog, checks the texts before they are stored, and makes a new thumbnail from the page.
 * Thumbnails pass through SquareCopy in both directions, so the document and the dialog both hold
 * a 70 × 70 picture.
 */
#include "page/view/PageProperties.h"

#include <cstdio>

#include "imaging/PixelOps.h"
#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "page/model/SDoc.h"
#include "page/stored/PnFile.h"
#include "page/view/SView.h"
#include "platform/files/TempFiles.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/text/Cp932.h"

namespace page {
namespace {

// A 70 × 70 opaque 32-bit picture holding `source` at its top-left corner.
platform::Image SquareCopy(const platform::Image& source) {
  platform::Image square(kThumbnailSide, kThumbnailSide, 32);
  if (square.IsNull() || source.IsNull()) return square;
  // White goes down first so any part the source does not cover stays white; alpha is set after
  // the copy so copied pixels end up opaque.
  imaging::PnUtilFillImage(square, 0xFFFFFF, 255);
  imaging::PnUtilCopyImageBits(source, square);
  imaging::PnUtilSetAlpha(square, 255);
  return square;
}

std::string TooLong(int bytes) {
  std::string text = PnLoadString(kStrTextTooLong);
  // Only the first "%d" takes the limit; a message without one comes back unchanged.
  if (const std::size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(bytes));
  return text;
}

}  // namespace

PageProperties TakePageProperties(const SDoc& doc) {
  PageProperties p;
  p.title = doc.thumbText1;
  p.description = doc.thumbText2;
  if (!doc.thumbImage.IsNull()) p.thumbnail = SquareCopy(doc.thumbImage);
  return p;
}

std::string ValidatePageProperties(const PageProperties& p) {
  for (const std::string* text : {&p.title, &p.description})
    if (std::string message = NotStorableTextMessage(*text); !message.empty()) return message;
  // A text the conversion fails on is measured as empty.
  const std::string title = platform::Utf8ToCp932(p.title).value_or("");
  const std::string description = platform::Utf8ToCp932(p.description).value_or("");
  // The description is checked first, so when both texts are too long its message is the one
  // returned.
  if (description.size() > static_cast<std::size_t>(kDescriptionMaxBytes)) return TooLong(kDescriptionMaxBytes);
  if (title.size() > static_cast<std::size_t>(kTitleMaxBytes)) return TooLong(kTitleMaxBytes);
  return {};
}

void StorePageProperties(SDoc& doc, const PageProperties& p) {
  doc.thumbText1 = p.title;
  doc.thumbText2 = p.description;
  // A null thumbnail leaves the page's current one in place.
  if (!p.thumbnail.IsNull()) doc.thumbImage = SquareCopy(p.thumbnail);
}

int MakePageThumbnail(SView& view, SDoc& doc, platform::Image& thumbnail) {
  // Cleared first, so a failure before loading leaves it null.
  thumbnail.Destroy();
  // A ".jpg" of the program's own folder, made as such: no name is derived
  // from another, and no one else can reach it.
  std::string jpeg;
  if (!platform::MakeTempFile("CRV", jpeg, ".jpg")) return kResultFileIo;
  int rc = view.ExportPageImage(doc, kThumbnailSide, kThumbnailSide, 72, jpeg);
  // An export error is returned as it is; only a failed load becomes kResultDamagedImage.
  if (rc == 0 && !platform::LoadImageFile(jpeg, thumbnail)) rc = kResultDamagedImage;
  // Removed whether or not the export or the load succeeded.
  std::remove(jpeg.c_str());
  return rc;
}

}  // namespace page
