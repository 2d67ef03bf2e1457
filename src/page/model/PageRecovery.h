#pragma once
// Recovery copies of unsaved pages, written when the program has to end at
// a fatal error. A copy never replaces anything: it goes beside the page
// under a name no file holds yet, or, for a page never saved and for one
// whose folder takes no copy, into the first fallback folder of the user's
// own that takes it; it is made new, readable by the user alone (0600).
#include <string>
#include <vector>

namespace page {

class SDoc;

struct RecoveryPage {
  const SDoc* doc = nullptr;
  std::string path;   // the page's file; empty for a page never saved
  std::string title;  // the window title of a page never saved ("Pennet1")
};

// The fallback folders in the order they are tried: the documents folder
// the desktop names, the home folder, the user's private runtime folder
// (never the shared temporary folder, where others could read the copy or
// take its name first).
std::vector<std::string> RecoveryFolders();

// The path of the recovery copy of a page in `folder`: "<name>-recovered.z4g"
// for a page file "<name>.z4g", "<title>-recovered.z4g" for a new page, with
// "-2", "-3" ... added while that name is taken.
std::string RecoveryCopyPath(const RecoveryPage& page, const std::string& folder);

// Writes each page's recovery copy, beside its file or else in the first of
// `fallbacks` that is a folder of the user's own (platform::DoubtAboutOwnFolder;
// a missing one is made, 0700) and takes it, and answers
// the message text that names where each copy went (empty when there are no
// pages). The engine's failure state is cleared first, since the fatal exit
// that calls this has just set it and a scene does not write itself while it
// is set.
std::string WriteRecoveryCopies(const std::vector<RecoveryPage>& pages, const std::vector<std::string>& fallbacks);

}  // namespace page
