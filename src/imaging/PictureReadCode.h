#pragma once
// The code a picture the reader refused answers, alike at every door that
// takes a picture for the page (insert and drop, paste, a page's member).
#include "imaging/ImagingResult.h"
#include "platform/pictures/ImageCodec.h"

namespace imaging {

// kResultNoMemory for a picture too large for the caller or the memory the
// program may take, kResultCannotOpen for a file that cannot be opened, the
// code of the bound passed for one that may be whole, and kResultBadImage
// for a damaged picture (or none of the formats read here).
inline int PictureReadCode(platform::ImageReadFailure failure) {
  using platform::ImageReadFailure;
  switch (failure) {
    case ImageReadFailure::kTooLarge: return kResultNoMemory;
    case ImageReadFailure::kCannotOpen: return kResultCannotOpen;
    case ImageReadFailure::kPastScans: return kResultPicturePastScans;
    case ImageReadFailure::kPastPasses: return kResultPicturePastPasses;
    case ImageReadFailure::kPastCanvas: return kResultPicturePastCanvas;
    case ImageReadFailure::kPastParts: return kResultPicturePastParts;
    default: return kResultBadImage;
  }
}

}  // namespace imaging
