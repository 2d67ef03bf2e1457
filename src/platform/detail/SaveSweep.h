#pragma once
// A save's temporaries as the program marks them, and the removal of those
// killed saves left, through the descriptor of the folder they lie in.
#include <string>

namespace platform::detail {

// Marks a document save's temporary (file or work folder) as this
// program's: an extended attribute a file a user named alike does not
// carry. A file system without extended attributes keeps it unmarked.
void PutSaveMark(int fd);
bool CarriesSaveMark(int fd);

// Removes from the folder the temporaries killed document saves of this
// program left: of the form (IsSaveTemporaryName), this user's plain file
// with one name or folder, carrying the mark, and held by no running save.
// Each is removed while locked here, so a save that made it a moment ago
// either holds it already or finds it gone and makes another.
void RemoveStaleTemporaries(int folderFd);

// Removes the folder `name` in the open folder with everything in it,
// never following a link (links are removed as names), at most a few
// folders deep. False when something stays.
bool RemoveFolderAt(int folderFd, const std::string& name);

}  // namespace platform::detail
