#include "page/SFigFactory.h"

#include "page/SFig2D.h"
#include "page/SFig3D.h"
#include "page/SFigLine.h"
#include "page/SFigOval.h"
#include "page/SFigPic.h"
#include "page/SFigPoly.h"
#include "page/SFigRect.h"
#include "page/SFigText.h"

namespace page {

std::unique_ptr<SFig> CreateFigByType(int typeId, bool& unknown) {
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
