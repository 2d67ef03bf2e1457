#pragma once
// Who may read a file the program replaces: its group, its permission bits,
// its access ACL and the user's own extended attributes, read from the file
// at the name and given to the new file before it takes the name, as GLib
// keeps a replaced file's group and rsync its ACL and attributes (-A -X).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

// The extended attribute that holds a file's access ACL.
inline constexpr const char* kAccessAclName = "system.posix_acl_access";

struct KeptAccess {
  gid_t group = 0;
  mode_t mode = 0;  // the permission bits (0777)
  // The access ACL and the "user." attributes, name and value.
  std::vector<std::pair<std::string, std::string>> attributes;
};

// What the file at `name` in the open folder gives: when a regular file
// lies there now, its own; else what `seen` (the file as the save found it)
// says, without attributes.
KeptAccess ReadKeptAccess(int folderFd, const std::string& name, const struct stat& seen);

enum class AccessGiven {
  kAll,
  // The group could not be given (the user is not in it) or the ACL not
  // set: the new file's group and other bits were narrowed so that it
  // opens to no one the old one kept out.
  kNarrowed,
  kFailed,  // its bits could not be set (errno kept)
};
// Gives the open file `fd` the group, the bits and the attributes, in that
// order (a group changed after the bits might clear them; an ACL set after
// them sets them to its own).
AccessGiven GiveKeptAccess(int fd, const KeptAccess& access);

// Gives the open file the bits `mode`. Where the file system keeps none
// (FAT gives every file its mount's, and refuses a change), the bits the
// file has stand when they open it to no one `bound` (the replaced file's,
// or a new file's folder's) does not: the file is then as open as all
// there is.
bool SetBits(int fd, mode_t mode, mode_t bound);

// The bits of a file whose group could not be kept: its new group gets
// only what everyone had, as its members who were not in the old group had
// only that.
mode_t NarrowedForAnotherGroup(mode_t mode);
// The same for an access ACL's value: its owning group's entry cut to
// what others may do. The value unchanged when it is no ACL of this form.
std::string NarrowedAclForAnotherGroup(std::string acl);

}  // namespace platform::detail
