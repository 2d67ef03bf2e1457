#pragma once
// The rules by which the program trusts a file or a folder, each in one
// place: whether a descriptor still names what a path names, who besides
// the user may change a folder, which links are followed, and the names
// the program gives the files and folders it makes.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// ---- the same file ------------------------------------------------------------

// Whether two looks saw the same file or folder (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);
// Whether the open file or folder is still the one the path names (not a
// link to it): one another process removed or replaced after it was opened
// is not.
bool StillAt(int fd, const std::string& path);
// The same for a name in an open folder, never following a link there.
bool StillAtIn(int fd, int folderFd, const std::string& name);

// When the open file or folder was made, where the file system keeps it
// (statx's birth time; false where it keeps none, or hands over nought).
bool BirthTimeOf(int fd, timespec& born);
// The birth time a look holds (BirthTimeOf reads it so): none where its
// mask lacks one, or where it is nought, which a file system that keeps
// none may still hand over (fusefat does, for every file).
std::optional<timespec> BirthTimeIn(const struct statx& status);
// What tells a file apart from every other its file system ever holds at
// the same inode number (one made after it was removed may get that
// number at once, as ext4 gives it): its birth time where the file system
// keeps one, and its generation number where the system hands one out
// (FS_IOC_GETVERSION: ext4, btrfs; a descriptor open only as a path
// cannot be asked). FAT, NFS and FUSE mounts may give neither; then
// nothing tells it apart but its inode number, which a FUSE mount may give
// anew each time it is mounted.
struct FileIdentity {
  ino_t inode = 0;
  std::optional<timespec> born;
  std::optional<std::uint32_t> generation;
  // Whether anything besides the inode number was had.
  bool Tells() const { return born.has_value() || generation.has_value(); }
  // Whether `now` is this very file: the same inode number, and whatever
  // told this one apart the same there; never where nothing did.
  bool IsFile(const FileIdentity& now) const;
};
FileIdentity IdentityOf(int fd);

// Whether the owner the file system shows for the open file or folder
// (and for what lies beside it on the same file system) is the owner it
// has: judged by the kind of file system, from a list of those that keep
// each file's owner as the system gave it (ext2/3/4, btrfs, xfs, tmpfs,
// f2fs and a few more local ones). Every other shows owners by a mapping
// or has none to show: a FUSE mount (bindfs --mirror shows every member
// each file as his own, --force-user every file as one user's, fusefat
// every file as root's), FAT, exFAT and NTFS (an owner for every file
// from the mount's uid option), network file systems that may map or
// squash owners. There the owner shown proves nothing of whose a file is.
bool OwnersShownAreReal(int fd);

// The clock the file system stamps times with (the system's coarse real
// time): what is made after it was read is stamped no earlier.
timespec FileClockNow();
// Whether `a` lies before `b`.
bool Earlier(const timespec& a, const timespec& b);

// ---- who may change a folder ----------------------------------------------------
//
// A folder's group counts as its owner's own when it is the owner's private
// group: the group database knows no member of it but the owner (neither
// in the group's list nor as anyone else's primary group). A umask of 002
// makes such folders 0775 on systems that give each user a group of their
// own; a group with other members is other people.

// Whether the group has no member but the user.
bool IsPrivateGroup(gid_t group, uid_t user);
// Whether someone besides the folder's owner may add, remove or rename
// names in it (write permission for others, or for a group that is not the
// owner's private group).
bool OthersMayWrite(const struct stat& folder);

// A folder only the user can use: theirs, and no one else may enter, read
// or change it (the private runtime folder, the program's own folders).
bool OnlyUserCanUse(const struct stat& folder, uid_t user);
// A folder no one else can write: the user's, and no one else may add,
// remove or rename names in it. A link of the user's at a file's name is
// followed only in such a folder.
bool NoOneElseCanWrite(const struct stat& folder, uid_t user);
// A folder no one else can rename into: the user's or the system's
// (root's), and either no one else may write it or it is sticky, so a
// folder of the user's made there can be neither taken away nor replaced
// by anyone else. The program's own folder is made only where every
// folder on the way is such a one.
bool NoOneElseCanRenameIn(const struct stat& folder, uid_t user);

// Whether a link met on the way to a folder is followed: only a link no
// one but the user, or the owner of the folder it lies in, can have put
// there (the user's own; or the folder owner's, in a folder no one else
// may write, as the system's own links lie in its folders). This is
// stricter than the system's protected-links rule, which refuses other
// people's links only in sticky folders everyone may write: another
// user's link in a folder a group shares, or in a folder of root's, is
// followed by the system and refused here. `ownersReal` tells whether the
// folder's file system shows owners as they are (OwnersShownAreReal):
// where it shows them by a mapping (bindfs --mirror shows every member
// each link as his own), no link there is known to be anyone's, and none
// is followed.
bool MayFollowOnTheWay(const struct stat& link, const struct stat& folder, uid_t user, bool ownersReal);
// Whether a link at the name of the file a save replaces is followed: only
// the user's own, in a folder no one else can write, on a file system that
// shows owners as they are.
bool MayFollowAtTheName(const struct stat& link, const struct stat& folder, uid_t user, bool ownersReal);

// ---- names of what the program makes ------------------------------------------

// How many letters or digits make a made name unique.
inline constexpr std::size_t kUniqueLetters = 6;
// `prefix`, kUniqueLetters random letters and digits, `suffix`: a name to
// make with O_EXCL (or mkdir), trying another when it exists.
std::string UniqueName(std::string_view prefix, std::string_view suffix);
// Whether the text is kUniqueLetters letters and digits, as UniqueName
// makes them.
bool AreUniqueLetters(std::string_view text);
// Makes something under a new name: `make` is handed prefix + unique
// letters + suffix and answers whether it made it there (errno set when
// not); a name that exists already (EEXIST) is tried again with other
// letters, at most `attempts` times. The name made, or "" (errno kept).
std::string MakeUnderUniqueName(std::string_view prefix, std::string_view suffix,
                                const std::function<bool(const std::string& name)>& make, int attempts = 64);

}  // namespace platform
