#pragma once
// Whether a save makes its temporary without a name where the folder's file
// system can (O_TMPFILE), as the program does. A test turns it off to take,
// on any file system, the road of one that cannot (FAT, NFS, FUSE), where
// the temporary is named from the start.
namespace platform::detail {

// Sets it for the process; answers the setting before.
bool SetUnnamedTemporaries(bool allowed);

}  // namespace platform::detail
