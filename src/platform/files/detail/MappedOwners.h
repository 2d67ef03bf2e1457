#pragma once
// For tests: every file system taken as one that shows owners by a mapping
// (OwnersShownAreReal answers false), so that the rules for such mounts
// (a FUSE mount, FAT) are played on any disk, without FUSE or root.
namespace platform::detail {

// Sets it for the process; answers the setting before.
bool PlayMappedOwners(bool played);

}  // namespace platform::detail
