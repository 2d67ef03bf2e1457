#pragma once
// The user's own folders: the home folder and the documents folder the
// desktop names, and whether a folder is one the program may keep the
// user's data in.
#include <string>
#include <string_view>

#include "platform/files/Descriptor.h"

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
  kMissing,          // nothing there, or no folder (nor one that may be made)
  kAnotherUsers,     // it, or a folder above it, belongs to another user (or a link of theirs leads there)
  kOthersMayWrite,   // others may put files into it
  kReadOnly,         // the user may not write it (a read-only file system, no write permission)
  kOthersMayMoveIt,  // others may write a folder above it (without the sticky bit)
  kOthersMayEnter,   // others may enter or read it (a place for sockets and locks must be the user's alone)
};

// A doubt and the folder it concerns: why one of the program's own places
// is not used, for the window to put into words.
struct PlaceDoubt {
  FolderDoubt doubt = FolderDoubt::kNone;
  std::string folder;
  bool Any() const { return doubt != FolderDoubt::kNone; }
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

// The desktop's base folders for the user's files of each kind.
enum class BaseFolder { kConfig, kCache, kData };

// A folder the program keeps the user's things in, and the folder above it
// that is never made: missing folders are made only below it.
struct OwnPlace {
  std::string folder;  // "" when there is no place
  std::string anchor;  // "" for the folder just above `folder`
};

// `inside` (names below the base folder, "" for the base itself) under the
// base folder of that kind: $XDG_CONFIG_HOME, $XDG_CACHE_HOME or
// $XDG_DATA_HOME when it names a folder from the root, else ".config",
// ".cache" or ".local/share" in $HOME when that names one from the root
// (with HOME unset there is no place: the account's home folder is not
// guessed). The anchor is the folder above the variable's folder, or the
// home folder: a missing home is never made, nor the folders above a base
// folder the user named.
OwnPlace UserPlace(BaseFolder kind, std::string_view inside);

// Opens the own place: the folder walked to and asked as
// DoubtAboutOwnFolder walks and asks, its missing folders below the anchor
// made (0700) on the way, one at a time, each through the descriptor of
// the folder it is made in and only once every folder passed to there is
// one no one else can rename into. Never the home folder nor one above it;
// never at a name something already holds (a link that leads nowhere).
// kNone with the folder's descriptor (O_PATH) in `out`; otherwise the
// doubt, and in `reason` the folder it concerns, with nothing more made.
FolderDoubt OpenOwnPlace(const OwnPlace& place, Descriptor& out, std::string* reason = nullptr);
// The same, the descriptor let go.
FolderDoubt MakeOwnPlace(const OwnPlace& place, std::string* reason = nullptr);

}  // namespace platform
