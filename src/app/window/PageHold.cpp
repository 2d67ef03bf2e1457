/*
 * Picks why a page is held from three flags, checked in the order reading, page writing, then
 * picture writing, and maps each cause to the word the user sees.
 */
#include "app/window/PageHold.h"

#include "app/base/AppStrings.h"
#include "app/base/CommandTable.h"

namespace app {

PageHold PageHoldOf(bool pageBeingRead, bool anyPageBeingWritten, bool anyPictureBeingWritten) {
  if (pageBeingRead) return PageHold::kReading;
  if (anyPageBeingWritten) return PageHold::kWriting;
  if (anyPictureBeingWritten) return PageHold::kExporting;
  return PageHold::kFree;
}

// An id with no row in the command table counts as not running on a held page.
bool RunsOnHeldPage(int id) {
  const CommandRow* row = FindCommand(id);
  return row != nullptr && row->onHeldPage;
}

std::string HeldPageWord(PageHold hold) {
  switch (hold) {
    case PageHold::kReading: return LoadAppString(kStrPageBeingRead);
    case PageHold::kWriting: return LoadAppString(kStrPageBeingWritten);
    case PageHold::kExporting: return LoadAppString(kStrPictureBeingWritten);
    case PageHold::kFree: break;
  }
  return {};
}

}  // namespace app
