#pragma once
// A save's temporary as the program names it, and its removal once a killed
// save's record proves it that save's, through the descriptor of the folder
// it lies in and of what was checked.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FileTrust.h"
#include "platform/files/TempFiles.h"

namespace platform::detail {

// The end of every name of a save's temporaries: ".NAME.XXXXXX.tmp".
inline constexpr std::string_view kSaveTemporarySuffix = ".tmp";

// What a document save whose temporary has a name from the start puts
// first in it, before anything else, once its record holds it: bytes from
// the system's randomness that no file but that temporary begins with
// while the save writes it (its writer writes the file's first bytes last
// of all, SaveOptions::headWrittenLast). It tells that very file apart on
// file systems that keep nothing else that does (FUSE, some NFS).
inline constexpr std::size_t kSaveTokenSize = kHeadWrittenLast;
using SaveToken = std::array<unsigned char, kSaveTokenSize>;
// A new token; none without the system's randomness (a token that can be
// guessed would prove nothing).
std::optional<SaveToken> DrawSaveToken();
// Writes the token at the start of the open file, leaving its position.
bool PutSaveToken(int fd, const SaveToken& token);
// Whether the open file begins with the token (compared in constant time).
bool BeginsWithToken(int fd, const SaveToken& token);

// The names in the open folder ("." and ".." left out).
std::vector<std::string> NamesAt(int folderFd);

// How many names NamesAt has read in this process, for tests that bound
// what a look at a folder someone else filled costs.
std::int64_t NamesRead();

// The extended attribute that marked a document save's temporary as this
// program's before the program recorded what tells it apart instead: a
// page saved then may carry it until it is saved again (it is never
// kept). A mark the page carries proves nothing of a file: the sweep never
// looks at it.
inline constexpr const char* kSaveMarkName = "user.pennet.save";

// Removes `name` from the open folder when it proves to be the temporary
// a killed save left there: of the form (IsSaveTemporaryName), a plain
// file with one name, held by no running save (it is locked here while it
// goes, so a save that made it a moment ago either holds it already or
// finds it gone and makes another), and proved the save's by one of:
// - this user's, and the very file the save recorded (`files`: the same
//   inode number and what told it apart then, its birth time or generation
//   number);
// - where nothing told it apart, or the file system's owners are a mapping,
//   its first bytes the save's `token` (read through the descriptor held
//   from the check to the removal, so that its inode goes to no other file
//   meanwhile), whatever owner the file system shows (a FAT mount shows
//   every file as one user's);
// - this user's, still empty (a save killed before it wrote, or before it
//   recorded the file), and born (where the file system keeps no birth
//   time, last changed) no earlier than `madeSince` (the stamp the folder's
//   own file system put on the save's temporary).
// No file is this user's by the owner shown where the file system's owners
// are a mapping (OwnersShownAreReal false): there the token alone proves
// one. The name is removed only while it still names the file held. True
// when it went.
bool RemoveKilledTemporary(int folderFd, const std::string& name, const timespec& madeSince,
                           const std::vector<FileIdentity>& files, const std::optional<SaveToken>& token);
// Whether something of this user's lies at `name` in the open folder: what
// a save left that RemoveKilledTemporary could not prove its own yet (held)
// may prove so later, so its record stays; another user's never will.
bool UsersOwnLiesAt(int folderFd, const std::string& name);

// The user whose own files the sweep takes for hers: the process's
// effective user. A test sets another to play, without root, a file of
// another owner (her files are then another's to the sweep), and nothing
// to give it back; answers the setting before.
std::optional<uid_t> SetSweepUser(std::optional<uid_t> user);

// How many names of a folder the sweeps of killed saves have looked at in
// this process (each costs the system calls that prove it one or not),
// for tests that bound what a save pays for what others put beside it.
std::int64_t SweepLooks();

}  // namespace platform::detail
