#include "app/window/PageHold.h"

#include "app/base/AppStrings.h"
#include "app/base/CommandTable.h"

namespace app {

PageHold PageHoldOf(bool pageBeingRead, bool anyPageBeingWritten) {
  if (pageBeingRead) return PageHold::kReading;
  if (anyPageBeingWritten) return PageHold::kWriting;
  return PageHold::kFree;
}

bool RunsOnHeldPage(int id) {
  const CommandRow* row = FindCommand(id);
  return row != nullptr && row->onHeldPage;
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
