#pragma once
// Recovery copies of unsaved pages, written when the program has to end at
// a fatal error. A copy never replaces a page file: it goes beside the page
// (or, for a page never saved, into the documents folder) under a name no
// file holds yet.
#include <string>
#include <vector>

namespace page {

class SDoc;

struct RecoveryPage {
  const SDoc* doc = nullptr;
  std::string path;   // the page's file; empty for a page never saved
  std::string title;  // the window title of a page never saved ("Pennet1")
};

// The path of the recovery copy of a page: "<name>-recovered.z4g" beside the
// file ("<title>-recovered.z4g" in `documentsFolder` for a new page), with
// "-2", "-3" ... added while that name is taken.
std::string RecoveryCopyPath(const RecoveryPage& page, const std::string& documentsFolder);

// Writes each page's recovery copy and answers the message text that names
// the copies (empty when there are no pages). The engine's failure state is
// cleared first, since the fatal exit that calls this has just set it and a
// scene does not write itself while it is set.
std::string WriteRecoveryCopies(const std::vector<RecoveryPage>& pages, const std::string& documentsFolder);

}  // namespace page
