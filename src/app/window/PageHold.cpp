#include "app/window/PageHold.h"

#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"

namespace app {

PageHold PageHoldOf(bool pageBeingRead, bool anyPageBeingWritten) {
  if (pageBeingRead) return PageHold::kReading;
  if (anyPageBeingWritten) return PageHold::kWriting;
  return PageHold::kFree;
}

bool RunsOnHeldPage(int id) {
  switch (id) {
    case ID_ZOOM_400:
    case ID_ZOOM_300:
    case ID_ZOOM_200:
    case ID_ZOOM_150:
    case ID_ZOOM_100:
    case ID_ZOOM_75:
    case ID_ZOOM_50:
    case ID_ZOOM_25:
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT: return true;
    default: return false;
  }
}

std::string HeldPageWord(PageHold hold) {
  switch (hold) {
    case PageHold::kReading: return LoadAppString(kStrPageBeingRead);
    case PageHold::kWriting: return LoadAppString(kStrPageBeingWritten);
    case PageHold::kFree: break;
  }
  return {};
}

}  // namespace app
