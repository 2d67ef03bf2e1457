#pragma once
// The user's own record of running document saves: which temporaries each
// makes, and where. A killed save's record stays, and names what it left;
// nothing else in the folder it saved into is ever looked at for them.
#include <sys/types.h>

#include <ctime>
#include <string>

#include "platform/files/Descriptor.h"
#include "platform/files/FileTrust.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"

namespace platform::detail {

// The record of one document save: a file in the journal, the folder
// "saves" of the user's own under the cache home (OwnCachePlace; 0700,
// every folder on the way one no one else can rename into), named after
// the folder saved into ("<device>-<inode>-XXXXXX") and holding its birth
// time, its path, the time the save began, its owner, the names of the
// temporary, each recorded before it is made (or given to the file), what
// the temporary begins with while it is written where it has a name from
// the start (SaveToken, recorded before the file is made), what tells the
// file apart (FileIdentity), and the stamp the folder's file system put on
// it (its own clock: what the save made there is stamped no earlier). The save holds it locked (flock) and
// removes it when it ends. The system lets go of the lock when the process
// dies. Without a journal (no cache home, or none of the user's own)
// nothing is recorded: a save killed then leaves its temporary to the
// user.
class SaveRecord {
 public:
  SaveRecord(const FolderStamp& folder, const std::string& folderPath);
  ~SaveRecord();
  SaveRecord(const SaveRecord&) = delete;
  SaveRecord& operator=(const SaveRecord&) = delete;

  // Records a name before it is made in the folder.
  void Note(const std::string& name);
  // Records what the temporary will begin with, before it is made.
  void NoteToken(const SaveToken& token);
  // Records what tells the temporary apart, as soon as it is made.
  void NoteFile(const FileIdentity& identity);
  // Records the stamp the folder's file system put on the save's
  // temporary.
  void NoteFolderClock(const timespec& stamp);
  // Removes what killed saves into the same folder (`folderFd`, this
  // record's folder) left, as their records name it.
  void RemoveKilledSavesInto(int folderFd);

 private:
  FolderStamp folder_;
  Descriptor journal_;
  Descriptor record_;
  std::string name_;
};

}  // namespace platform::detail
