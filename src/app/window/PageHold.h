#pragma once
// A held page: one being read into its window, or any page while one is
// written. Nothing reaches a held page but its drawing, scrolling and zoom;
// the windows ask the application (AppLink::HoldOf) and tell the user why
// with the word of its cause.
#include <string>

namespace app {

// Why a page is held.
enum class PageHold {
  kFree,     // not held
  kReading,  // the page is being read into its window
  kWriting,    // a page is being written (a save)
  kExporting,  // a picture of a page is being written (an export)
};

// The one rule: the page being read is held for its reading; while any
// page, or a picture of one, is written every page is held for the
// writing (a page's before a picture's).
PageHold PageHoldOf(bool pageBeingRead, bool anyPageBeingWritten, bool anyPictureBeingWritten = false);

// Whether command `id` runs on a held page, as its row of the command
// table says (base/CommandTable.cpp): only the zoom, which changes the
// window, not the page.
bool RunsOnHeldPage(int id);

// The word the user sees when a held page refused something; empty for a
// page that is not held.
std::string HeldPageWord(PageHold hold);

}  // namespace app
