#pragma once
// The user's own folders: the home folder and the documents folder the
// desktop names.
#include <string>

namespace platform {

// $HOME, else the account's home folder; "" when neither names one.
std::string HomeFolder();

// The documents folder the desktop names (XDG_DOCUMENTS_DIR in the user's
// "user-dirs.dirs"), "<home>/Documents" when it names none; "" without a
// home folder. The folder need not exist yet.
std::string DocumentsFolder();

}  // namespace platform
