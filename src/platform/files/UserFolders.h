#pragma once
// The user's own folders: the home folder and the documents folder the
// desktop names, and whether a folder is one the program may keep the
// user's data in.
#include <string>

namespace platform {

// $HOME, else the account's home folder; "" when neither names one.
std::string HomeFolder();

// The documents folder the desktop names (XDG_DOCUMENTS_DIR in the user's
// "user-dirs.dirs"), "<home>/Documents" when it names none; "" without a
// home folder. The folder need not exist yet.
std::string DocumentsFolder();

// Why a folder is no place for the user's own data.
enum class FolderDoubt {
  kNone,
  kMissing,          // nothing there, or no folder
  kAnotherUsers,     // it, or a folder above it, belongs to another user (or a link of theirs leads there)
  kOthersMayWrite,   // others may put files into it
  kReadOnly,         // the user may not write it (a read-only file system, no write permission)
  kOthersMayMoveIt,  // others may write a folder above it (without the sticky bit)
};

// Whether `folder` is a folder of the user's own, one where the program may
// keep what is the user's alone: the user's folder that no one else may
// write, lying where no one else can move it away or put another in its
// place (every folder passed on the way to it the user's or the system's,
// others writing one only with the sticky bit). It is walked to as a save
// walks (OpenFolderSafely: from "/", links followed only as the rules
// allow, the folders a link leads through counted as passed), and asked
// of the folder reached. A folder whose group is the user's private group
// (named as the user, with no other member) counts as one only the user
// writes. kNone when it is; the doubt, and in `reason` the folder it
// concerns, otherwise.
FolderDoubt DoubtAboutOwnFolder(const std::string& folder, std::string* reason = nullptr);

// Makes `folder` and each missing folder above it, every new one open to
// the user alone (0700), as the desktop's rules ask of the folders a
// program makes for the user's data; never the home folder nor a folder
// above it (a missing home stays missing, and nothing is made in it). True
// when it is a folder afterwards.
bool MakeFoldersPrivately(const std::string& folder);

}  // namespace platform
