/*
 * Maps a stored type id to a new, empty shape of that class through a single switch. Each call
 * returns a fresh object that the caller owns.
 */
#include "page/model/SFigFactory.h"

#include "page/model/SFig2D.h"
#include "page/model/SFig3D.h"
#include "page/model/SFigLine.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"

namespace page {

std::unique_ptr<SFig> CreateFigByType(int typeId, bool& unknown) {
  // Cleared first, so a valid id never leaves the flag set from an earlier call.
  unknown = false;
  switch (typeId) {
    case kFigBase: return std::make_unique<SFig>();
    case kFig2D: return std::make_unique<SFig2D>();
    case kFigRect: return std::make_unique<SFigRect>();
    case kFigOval: return std::make_unique<SFigOval>();
    case kFigLine: return std::make_unique<SFigLine>();
    case kFigPoly: return std::make_unique<SFigPoly>();
    case kFigPicture: return std::make_unique<SFigPic>();
    case kFigText: return std::make_unique<SFigText>();
    case kFig3D: return std::make_unique<SFig3D>();
    default:
      unknown = true;
      return std::make_unique<SFigRect>();
  }
}

}  // namespace page
