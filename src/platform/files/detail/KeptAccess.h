#pragma once
// Who may read a file the program replaces: its group, its permission bits,
// its access ACL and the user's own extended attributes, read through the
// descriptor of the very file the save set out to replace, before anything
// is written, and given to the new file (still the user's alone) before it
// takes the name, as GLib keeps a replaced file's group and rsync its ACL
// and attributes (-A -X).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/files/TempFiles.h"

namespace platform::detail {

// The extended attribute that holds a file's access ACL.
inline constexpr const char* kAccessAclName = "system.posix_acl_access";

using KeptAccess = FileAccess;

// What the open regular file `fd` gives (a descriptor opened for reading,
// or only as a path, where the file is not the user's to read).
KeptAccess ReadKeptAccess(int fd);

enum class AccessGiven {
  kAll,
  // The group could not be given (the user is not in it) or the ACL not
  // set: the new file's group and others were narrowed so that it opens to
  // no one the old one kept out.
  kNarrowed,
  // The access could not be read whole: the new file is open to the user
  // alone.
  kUserAlone,
  kFailed,  // its bits could not be set (errno kept)
};
// Gives the open file `fd`, which is open to its owner alone (0600, no
// ACL), the group, the attributes, then the ACL, which sets the bits with
// it, or the bits where there is none: each step opens it to no one the
// end state keeps out, so no one else can open it before it is whole.
AccessGiven GiveKeptAccess(int fd, const KeptAccess& access);

// Gives the open file the bits `mode`. Where the file system keeps none
// (FAT gives every file its mount's, and refuses a change), the bits the
// file has stand when they open it to no one `bound` (the replaced file's,
// or a new file's folder's) does not: the file is then as open as all
// there is.
bool SetBits(int fd, mode_t mode, mode_t bound);

// Whether a file given `access` grants no one anything `known` did not:
// the same group, the same named users and groups in its ACL, and for each
// of them, the owning group and others, no permission `known` withheld.
bool GrantsNoMoreThan(const KeptAccess& access, const KeptAccess& known);
// The access to give a file that replaces `found` (perhaps the file the
// user last knew as `known`, perhaps another at its inode number): `found`
// where it grants no more than `known`, else `known` with its group's and
// others' permissions cut to those `found` gives them; either way with the
// "user." attributes of `known`, never those of `found`, which anyone it
// let write may have set.
KeptAccess WithinKnown(const KeptAccess& found, const KeptAccess& known);

// The access to give a file that replaces `found` where the file system's
// word about owners proves nothing (OwnersShownAreReal false), so `found`
// may be anyone's whatever it shows: `known`, what the user last knew of
// her page, with every permission cut to what `found` gives the same
// class (its owner, her page's group, each user or group her ACL names,
// others): her own narrowing since is kept, and nothing of `found` is
// taken but narrowing: no wider bits, no ACL entry, group or "user."
// attribute `known` did not have. Not whole where either is not.
KeptAccess CutToKnown(const KeptAccess& found, const KeptAccess& known);

// The bits to give a new file that replaces `found` where whose `found`
// is cannot be known (OwnersShownAreReal false) and nothing of it is
// taken: what a new file gets (`newMode`), its group's and others' bits cut
// to those `found` gives, so a closed file stays closed. No ACL entry or
// attribute of `found` is given.
mode_t NewFileModeWithin(mode_t newMode, const KeptAccess& found);

// Whether two files give the same: their bits, their access ACLs and their
// "user." attributes, in whatever order they were read.
bool SameAccess(const KeptAccess& a, const KeptAccess& b);
// The access as `ls -l` shows it and in octal: "rw-r----- (0640)", with a
// "+" after the bits where an ACL names more.
std::string AccessText(const KeptAccess& access);

// Whether the folder's access ACL lets anyone but its owner (and the
// owner's private group) add, remove or rename names in it: a named user
// or group it gives write, which the bits alone do not tell (a folder of
// 0755 with an entry giving another user rwx shows 0775). True where the
// ACL cannot be read.
bool AclLetsOthersWrite(int folderFd, const struct stat& folder);

// The bits of a file whose group could not be kept. Its new group's
// members were in the old group or among others, and the old group's
// members are now others: each gets no more than both had.
mode_t NarrowedForAnotherGroup(mode_t mode);
// The same for an access ACL's value: its owning group's entry and the
// others' entry cut to what both had (the owning group's as its mask let
// it). The value unchanged when it is no ACL of this form.
std::string NarrowedAclForAnotherGroup(std::string acl);

}  // namespace platform::detail
