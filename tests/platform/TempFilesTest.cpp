#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "support/AnotherUser.h"
#include "support/KilledChild.h"
#include "support/MessageCapture.h"
#include "support/NamedTemporaries.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"
#include "support/TempPlaces.h"

namespace {

using namespace platform;
using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::MakeTmp;
using testsupport::StoppedSaves;
using testsupport::TempDir;
using testsupport::TmpKind;
using testsupport::WriteText;
using Names = std::vector<std::string>;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

uid_t OwnerOf(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// ---- the program's own files ---------------------------------------------------

// Every maker puts its file or folder in the process's own folder: one
// folder in the temporary folder, this user's alone, and the only thing
// the program adds there. Files are the user's alone too, and each form is
// made as such (".png", ".jpg"), never as a name derived from another.
TEST(OwnTempFiles, EveryMakerPutsItsFileInTheProcesssOwnFolder) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.Path());
  const std::string own = OwnTempFolder();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(FolderOf(own), tmp.Path());
  EXPECT_EQ(ModeOf(own), S_IFDIR | 0700);
  EXPECT_EQ(OwnerOf(own), ::geteuid());
  EXPECT_TRUE(IsOwnTempFolder(own));
  struct Case {
    const char* name;
    std::function<bool(std::string&)> make;
    const char* prefix;
    const char* suffix;
    bool folder;
  };
  const std::vector<Case> cases = {
      {"engine file", [](std::string& out) { return PnUtilMakeTempFileName(out); }, "CRV", ".tmp", false},
      {"pasted picture", [](std::string& out) { return MakeTempFile("CRV", out, ".png"); }, "CRV", ".png", false},
      {"thumbnail", [](std::string& out) { return MakeTempFile("CRV", out, ".jpg"); }, "CRV", ".jpg", false},
      {"working copy", [](std::string& out) { return MakeTempFile("crv", out); }, "crv", ".tmp", false},
      {"engine folder", [](std::string& out) { return PnUtilMakeTempFolder(out); }, "CRV", "", true},
      {"download folder", [](std::string& out) { return MakeTempFolder("PNT", out); }, "PNT", "", true},
  };
  Names made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    ASSERT_TRUE(c.make(path));
    EXPECT_EQ(FolderOf(path), own);
    const std::string name = FileNameOf(path);
    EXPECT_TRUE(name.starts_with(c.prefix) && name.ends_with(c.suffix)) << name;
    EXPECT_EQ(name.size(), std::string(c.prefix).size() + 6 + std::string(c.suffix).size()) << name;
    EXPECT_EQ(ModeOf(path), c.folder ? (S_IFDIR | 0700) : (S_IFREG | 0600));
    if (!c.folder) {
      EXPECT_EQ(ReadText(path), "");
    }
    EXPECT_EQ(std::find(made.begin(), made.end(), path), made.end()) << "made twice";
    made.push_back(path);
  }
  EXPECT_EQ(ListDirectory(tmp.Path()), Names{FileNameOf(own)});
}

// Another user can neither see into nor put anything in the own folder, so
// no link they plant can meet a name the program makes there.
TEST(OwnTempFiles, AnotherUserCannotPlantAnythingInTheOwnFolder) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  TempDir tmp;
  ASSERT_EQ(::chmod(tmp.Path().c_str(), 01777), 0);  // a shared temporary folder
  ScopedEnv env("TMPDIR", tmp.Path());
  std::string made;
  ASSERT_TRUE(MakeTempFile("CRV", made, ".png"));
  const std::string own = FolderOf(made);
  const std::string victim = tmp / "victim";
  WriteText(victim, "theirs");
  EXPECT_FALSE(testsupport::RunAsAnotherUser([&] {
    return ::symlink(victim.c_str(), (own + "/CRVplant.png").c_str()) == 0 ||
           ::open((own + "/x").c_str(), O_WRONLY | O_CREAT, 0666) >= 0 || ::opendir(own.c_str()) != nullptr;
  }));
  // And they cannot take the folder away from the shared folder (sticky).
  EXPECT_FALSE(testsupport::RunAsAnotherUser([&] { return ::rename(own.c_str(), (tmp / "moved").c_str()) == 0; }));
  EXPECT_TRUE(IsDirectory(own));
}

// The own folder goes only where no one else can take it away or put
// another in its place: the temporary folder when it is such a place, else
// the private runtime folder, else a folder of the user's own under the
// cache home (made 0700); without any there is none, no path is handed on,
// and the program says so once, naming the folder under the cache home.
// Another user's folder is never such a place, even 0755 or 1777: its
// owner may remove or rename what lies in it.
TEST(OwnTempFiles, TheOwnFolderGoesOnlyWhereNoOneElseCanTakeItAway) {
  if (!testsupport::CanPlayAnotherUser() || !testsupport::OwnGroupListsNoMember())
    GTEST_SKIP() << "needs root, of a group of its own, to make other users' folders";
  struct Case {
    const char* name;
    TmpKind tmp;
    bool runtime;       // a private runtime folder exists
    bool cache;         // the cache home can hold a folder
    const char* where;  // "tmp", "runtime", "cache" or "" (none made)
  };
  const std::vector<Case> cases = {
      {"private temporary folder", TmpKind::kPrivate, true, true, "tmp"},
      {"shared and sticky", TmpKind::kSharedSticky, true, true, "tmp"},
      {"open to the user's own group", TmpKind::kOwnGroup, true, true, "tmp"},
      {"shared, not sticky", TmpKind::kShared, true, true, "runtime"},
      {"open to a shared group", TmpKind::kSharedGroup, true, true, "runtime"},
      {"another user's, 0755", TmpKind::kAnothers, true, true, "runtime"},
      {"another user's, 1777", TmpKind::kAnothersSticky, true, true, "runtime"},
      {"another user's, 1777, no runtime folder", TmpKind::kAnothersSticky, false, true, "cache"},
      {"another user's, 0755, no runtime folder", TmpKind::kAnothers, false, true, "cache"},
      {"missing, no runtime folder", TmpKind::kMissing, false, true, "cache"},
      {"a file, no runtime folder", TmpKind::kAFile, false, true, "cache"},
      {"shared, not sticky, nothing else", TmpKind::kShared, false, false, ""},
      {"missing, nothing else", TmpKind::kMissing, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    const std::string tmp = root / "tmp";
    MakeTmp(tmp, c.tmp);
    const std::string runtime = root / "runtime";
    ASSERT_TRUE(std::filesystem::create_directory(runtime));
    ASSERT_EQ(::chmod(runtime.c_str(), c.runtime ? 0700 : 0755), 0);
    // A cache home to be made, or one that cannot be (below a file).
    WriteText(root / "a file", "");
    const std::string cacheHome = c.cache ? root / "cache" : root / "a file/cache";
    ScopedEnv tmpdir("TMPDIR", tmp);
    ScopedEnv session("XDG_RUNTIME_DIR", runtime);
    ScopedEnv cache("XDG_CACHE_HOME", cacheHome);
    testsupport::MessageCapture messages;
    std::string path = "stale";
    const bool made = MakeTempFile("CRV", path);
    const std::string where = c.where;
    EXPECT_EQ(made, !where.empty());
    if (where.empty()) {
      EXPECT_EQ(path, "");
      EXPECT_EQ(OwnTempFolder(), "");
      EXPECT_FALSE(TellWhenNoOwnTempFolder());
      EXPECT_FALSE(TellWhenNoOwnTempFolder());
      ASSERT_EQ(messages.texts.size(), 1u) << "said once";
      EXPECT_NE(messages.texts[0].find(cacheHome + "/pennet"), std::string::npos) << messages.texts[0];
      continue;
    }
    EXPECT_TRUE(TellWhenNoOwnTempFolder());
    EXPECT_TRUE(messages.texts.empty());
    const std::string place = where == "tmp" ? tmp : where == "runtime" ? runtime : cacheHome + "/pennet";
    EXPECT_EQ(FolderOf(FolderOf(path)), place);
    EXPECT_EQ(ModeOf(FolderOf(path)), S_IFDIR | 0700);
    if (where == "cache") {
      EXPECT_EQ(ModeOf(cacheHome), S_IFDIR | 0700) << "the cache home made for the user alone";
      EXPECT_EQ(ModeOf(place), S_IFDIR | 0700);
    }
    EXPECT_EQ(ModeOf(runtime), S_IFDIR | (c.runtime ? 0700u : 0755u)) << "no folder's mode is changed";
    EXPECT_TRUE(where == "tmp" || !FileExists(tmp) || ListDirectory(tmp).empty()) << "nothing left in the temporary folder";
  }
}

// The folder goes with everything in it when its process ends normally
// (the clean-up registered to run at exit); a killed process leaves it (the
// start-up clean-up's), and a child the process forked makes its own and
// leaves its parent's. (The children end with _exit: the system's GL
// library cannot run its exit handlers in a forked child.)
TEST(OwnTempFiles, TheFolderGoesWhenItsProcessEndsNormally) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.Path());
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string file;
      if (!MakeTempFile("CRV", file)) ::_exit(1);
      WriteText(file, "work");
      (void)!::write(ready[1], "r", 1);
      if (killed) for (;;) ::pause();
      RemoveOwnTempFolders();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    if (killed) ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const Names left = ListDirectory(tmp.Path());
    if (!killed) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_TRUE(left.empty());
    } else {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(IsOwnTempFolder(tmp / left[0]));
    }
  }
  // The parent's own folder, left alone by a child that ends.
  const std::string own = OwnTempFolder();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string file;
    const bool its = MakeTempFile("CRV", file) && FolderOf(file) != own && IsOwnTempFolder(FolderOf(file));
    RemoveOwnTempFolders();
    ::_exit(its && !FileExists(file) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(IsDirectory(own));
  // This process's end takes it; a later ask makes a new one.
  RemoveOwnTempFolders();
  EXPECT_FALSE(FileExists(own));
  const std::string next = OwnTempFolder();
  EXPECT_TRUE(IsOwnTempFolder(next));
  EXPECT_NE(next, "");
}

TEST(OwnTempFiles, AFolderIsTheProgramsOnlyWithItsFormItsMarkAndThisUser) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.Path());
  const std::string own = OwnTempFolder();
  ASSERT_TRUE(IsOwnTempFolder(own));
  struct Case {
    const char* name;
    bool mark;
    bool ours;
  };
  const Case cases[] = {
      {"pennet-backup", false, false},  // a user's folder of that form
      {"pennet-a1b2c3", false, false},
      {"pennet-a1b2c3d", true, false},  // seven characters
      {"pennet-a1-2c3", true, false},
      {"Pennet-a1b2c3", true, false},
      {"pennet-q9Z8y7", true, true},
  };
  for (const Case& c : cases) {
    const std::string path = tmp / c.name;
    ASSERT_TRUE(std::filesystem::create_directory(path));
    // The mark as the program writes it.
    if (c.mark) std::filesystem::copy_file(own + "/.pennet-own", path + "/.pennet-own");
    EXPECT_EQ(IsOwnTempFolder(path), c.ours) << c.name;
  }
  if (testsupport::CanPlayAnotherUser()) {
    ASSERT_EQ(::chown((tmp / "pennet-q9Z8y7").c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
    EXPECT_FALSE(IsOwnTempFolder(tmp / "pennet-q9Z8y7")) << "another user's";
  }
}

// ---- replacing a file ------------------------------------------------------------

enum class Outcome { kWrites, kFails, kThrows };

// Writes the text through the temporary's descriptor, as every writer does.
bool WriteTo(SaveTemporary& temporary, std::string_view text) { return WriteAllTo(temporary, text); }

// Writes "new" and then ends as the outcome says.
bool WriteNew(SaveTemporary& temporary, Outcome outcome) {
  WriteTo(temporary, "new");
  if (outcome == Outcome::kThrows) throw std::runtime_error("disk gone");
  return outcome == Outcome::kWrites;
}

TEST(SafeSave, ReplacesTheFileOnlyWhenTheNewOneIsComplete) {
  struct Case {
    bool existed;
    Outcome outcome;
    const char* after;  // nullptr = no file
  } const cases[] = {
      {true, Outcome::kWrites, "new"}, {true, Outcome::kFails, "old"},  {true, Outcome::kThrows, "old"},
      {false, Outcome::kWrites, "new"}, {false, Outcome::kFails, nullptr}, {false, Outcome::kThrows, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "existed " << c.existed << ", outcome " << static_cast<int>(c.outcome));
    TempDir dir;
    const std::string target = dir / "page.Z4G";
    if (c.existed) WriteText(target, "old");

    bool saved = false;
    try {
      saved = SaveFileSafely(target, [&](SaveTemporary& temp) { return WriteNew(temp, c.outcome); });
      EXPECT_NE(c.outcome, Outcome::kThrows);
    } catch (const std::runtime_error&) {
      EXPECT_EQ(c.outcome, Outcome::kThrows);
    }
    EXPECT_EQ(saved, c.outcome == Outcome::kWrites);
    if (c.after) {
      EXPECT_EQ(ReadText(target), c.after);
      EXPECT_EQ(ListDirectory(dir.Path()), Names{"page.Z4G"});  // no temporary left behind
    } else {
      EXPECT_TRUE(ListDirectory(dir.Path()).empty());
    }
  }
}

// The temporary lies on the target's own file system (so that it takes
// the target's place in one step), and is another file than the target,
// which stays whole while it is written: on either road.
TEST(SafeSave, WritesBesideTheTargetWhileTheOldFileStaysWhole) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named from the start" : "without a name where the file system allows");
    std::optional<testsupport::NamedTemporaries> road;
    if (named) road.emplace();
    TempDir dir;
    const std::string target = dir / "doc.Z4G";
    WriteText(target, "previous content");
    struct stat temporary {}, old {}, folder {};
    std::string seenOld;
    ASSERT_TRUE(SaveFileSafely(target, [&](SaveTemporary& temp) {
      EXPECT_EQ(::fstat(temp.Descriptor(), &temporary), 0);
      EXPECT_EQ(::stat(target.c_str(), &old), 0);
      seenOld = ReadText(target);
      return WriteTo(temp, "next content");
    }));
    ASSERT_EQ(::stat(dir.Path().c_str(), &folder), 0);
    EXPECT_EQ(temporary.st_dev, folder.st_dev);
    EXPECT_NE(temporary.st_ino, old.st_ino);
    EXPECT_EQ(seenOld, "previous content");
    EXPECT_EQ(ReadText(target), "next content");
  }
}

// The file keeps its permission bits and no more: a set-user-id,
// set-group-id or sticky bit on the file it replaces is never put on the
// user's new file. A link of the user's own in a folder only they may write
// is followed, its target replaced and the link kept.
TEST(SafeSave, KeepsThePermissionBitsAloneAndFollowsTheUsersOwnLinks) {
  for (const mode_t mode : {0640u, 0600u, 04755u, 02775u, 01777u, 06777u}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    TempDir dir;
    const std::string target = dir.File("real.txt");
    WriteText(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    const std::string link = dir.File("link.txt");
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);

    const std::string bytes("new\0bytes\xFF", 10);
    ASSERT_TRUE(WriteFileSafely(link, bytes));
    EXPECT_EQ(ModeOf(link) & S_IFMT, static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(ModeOf(target), S_IFREG | (mode & 0777));
    EXPECT_EQ(ReadText(target), bytes);
  }
}

TEST(SafeSave, FailsWithAReasonWhenTheFolderIsMissing) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileSafely(dir / "missing/out.txt", "x", &error));
  EXPECT_NE(error.find("missing/out.txt"), std::string::npos) << error;
}

// A name the save may not follow: a link of another user's, or a link (even
// the user's own) in a folder others may write, sticky or not, anywhere
// along the links. Nothing is written: the file it leads to, the link and
// the folder stay as they were, and the reason says so. A folder whose
// group is the user's own, which no one else is in, is the user's alone
// (what a umask of 002 makes): the user's link there is followed.
TEST(SafeSave, NeverFollowsALinkThatIsNotTheUsersOwnInTheirOwnFolder) {
  if (!testsupport::CanPlayAnotherUser() || !testsupport::OwnGroupListsNoMember())
    GTEST_SKIP() << "needs root, of a group of its own, to play another user";
  struct Case {
    const char* name;
    mode_t folderMode;     // the folder the user's save names
    bool sharedGroup;      // its group is one other people are in (else the user's own)
    bool linkOfAnother;    // the link at the name is the other user's
    bool secondHop;        // the name is the user's own link to a second link (the other user's)
    bool followed;
  };
  const std::vector<Case> cases = {
      {"the user's link in their own folder", 0700, false, false, false, true},
      {"the user's link in their folder others may read", 0755, false, false, false, true},
      {"the user's link in their 0775 folder of their own group", 0775, false, false, false, true},
      {"another user's link in a sticky shared folder", 01777, false, true, false, false},
      {"the user's link in a sticky shared folder", 01777, false, false, false, false},
      {"the user's link in a shared folder", 0777, false, false, false, false},
      {"the user's link in a folder a shared group may write", 0770, true, false, false, false},
      {"the user's link in their 0775 folder of a shared group", 0775, true, false, false, false},
      {"another user's link in the user's 0775 folder of a shared group", 0775, true, true, false, false},
      {"another user's link in the user's 0775 folder of their own group", 0775, false, true, false, false},
      {"another user's link in the user's own folder", 0700, false, true, false, false},
      {"the user's link to another user's link", 0700, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);  // the other user may pass through
    // The saving user's private file, elsewhere.
    const std::string mine = dir.File("private/diary.txt");
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("private")));
    WriteText(mine, "my diary");
    ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
    const std::string shared = dir.File("shared");
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    if (c.sharedGroup) {
      ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), testsupport::kSharedGroup), 0);
    }
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    const std::string name = shared + "/page.z4g";
    std::string leadsTo = mine;
    if (c.secondHop) {
      // The other user's link, in a folder they own.
      const std::string theirs = dir.File("theirs");
      ASSERT_TRUE(std::filesystem::create_directory(theirs));
      ASSERT_EQ(::chown(theirs.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
      leadsTo = theirs + "/page.z4g";
      ASSERT_TRUE(testsupport::RunAsAnotherUser([&] { return ::symlink(mine.c_str(), leadsTo.c_str()) == 0; }));
    }
    if (c.linkOfAnother) {
      ASSERT_EQ(::chmod(shared.c_str(), c.folderMode | 0003), 0);  // room for them to plant it
      ASSERT_TRUE(testsupport::RunAsAnotherUser([&] { return ::symlink(leadsTo.c_str(), name.c_str()) == 0; }));
      ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    } else {
      ASSERT_EQ(::symlink(leadsTo.c_str(), name.c_str()), 0);
    }
    std::string error;
    SaveRefusal refusal = SaveRefusal::kNone;
    SaveOptions options;
    options.refusal = &refusal;
    errno = 0;
    const bool saved = WriteFileSafely(name, "the page", &error, options);
    const int savedErrno = errno;
    EXPECT_EQ(saved, c.followed) << error;
    if (c.followed) {
      EXPECT_EQ(ReadText(mine), "the page");
      EXPECT_EQ(refusal, SaveRefusal::kNone);
    } else {
      EXPECT_EQ(ReadText(mine), "my diary");
      EXPECT_EQ(ModeOf(mine), S_IFREG | 0600);
      EXPECT_EQ(refusal, SaveRefusal::kForeignLink);
      EXPECT_EQ(savedErrno, ELOOP);
      EXPECT_NE(error.find("link"), std::string::npos) << error;
      EXPECT_EQ(ModeOf(name) & S_IFMT, static_cast<mode_t>(S_IFLNK)) << "the link stays";
      EXPECT_EQ(ListDirectory(shared), Names{"page.z4g"}) << "no temporary left";
      EXPECT_EQ(ListDirectory(dir.File("private")), Names{"diary.txt"});
    }
    EXPECT_EQ(ModeOf(shared) & 07777, c.folderMode);
  }
}

// A name that is a folder, a FIFO or a socket is never replaced.
TEST(SafeSave, ANameThatIsNoRegularFileIsLeftAlone) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("folder")));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "fifo"}) {
    SCOPED_TRACE(name);
    const mode_t before = ModeOf(dir.File(name));
    SaveRefusal refusal = SaveRefusal::kNone;
    SaveOptions options;
    options.refusal = &refusal;
    EXPECT_FALSE(WriteFileSafely(dir.File(name), "x", nullptr, options));
    EXPECT_EQ(refusal, SaveRefusal::kNotAFile);
    EXPECT_EQ(ModeOf(dir.File(name)), before);
  }
  EXPECT_EQ(ListDirectory(dir.Path()), (Names{"fifo", "folder"}));
}

// A writer writes through the temporary's descriptor, never its name:
// whatever is put at that name meanwhile (a link to the user's file,
// another file) is never written through, nor renamed over the target.
TEST(SafeSave, ATemporaryReplacedWhileItIsWrittenIsNeverUsed) {
  // Only a temporary named from the start has a name to put things at.
  const testsupport::NamedTemporaries named;
  struct Case {
    const char* name;
    bool link;
  };
  for (const Case c : {Case{"a link to the user's file", true}, Case{"another file", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.File("page.z4g"), victim = dir.File("victim.txt");
    WriteText(target, "old page");
    WriteText(victim, "victim");
    EXPECT_FALSE(SaveFileSafely(target, [&](SaveTemporary& temp) {
      ::unlink(temp.Path().c_str());
      if (c.link)
        EXPECT_EQ(::symlink(victim.c_str(), temp.Path().c_str()), 0);
      else
        WriteText(temp.Path(), "planted");
      return WriteTo(temp, "new page");
    }));
    EXPECT_EQ(ReadText(target), "old page");
    EXPECT_EQ(ReadText(victim), "victim");
  }
}

// A save to the file the page was read from replaces it only while it is
// still that file: changed by another program (its size, its time to the
// nanosecond, or another file renamed into its place), it is left as it is.
TEST(SafeSave, AFileChangedSinceItWasReadIsLeftAsItIs) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path);
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const std::string&) {}, true},
      {"longer", [](const std::string& path) { WriteText(path, "the other program's longer page"); }, false},
      {"same size, a moment later",
       [](const std::string& path) {
         struct stat status {};
         ASSERT_EQ(::stat(path.c_str(), &status), 0);
         WriteText(path, "other page");
         timespec times[2] = {status.st_atim, status.st_mtim};
         times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       false},
      {"renamed into place, same size and time",
       [](const std::string& path) {
         struct stat status {};
         ASSERT_EQ(::stat(path.c_str(), &status), 0);
         const std::string other = path + ".other";
         WriteText(other, "other page");
         const timespec times[2] = {status.st_atim, status.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
         ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
       },
       false},
      {"removed", [](const std::string& path) { ::unlink(path.c_str()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("page.z4g");
    WriteText(path, "first page");
    const std::optional<FileStamp> read = StampOfFile(path);
    ASSERT_TRUE(read);
    c.change(path);
    const std::string before = FileExists(path) ? ReadText(path) : std::string();
    FileStamp written{};
    SaveRefusal refusal = SaveRefusal::kNone;
    SaveOptions options;
    options.unchangedSince = read;
    options.written = &written;
    options.refusal = &refusal;
    errno = 0;
    const bool saved = WriteFileSafely(path, "this page", nullptr, options);
    EXPECT_EQ(saved, c.replaced);
    if (c.replaced) {
      EXPECT_EQ(ReadText(path), "this page");
      EXPECT_EQ(StampOfFile(path), written) << "the stamp of the file written";
    } else {
      EXPECT_EQ(errno, ESTALE);
      EXPECT_EQ(refusal, SaveRefusal::kChangedOnDisk);
      EXPECT_EQ(ReadText(path), before);
      EXPECT_EQ(ListDirectory(dir.Path()), Names{"page.z4g"});
    }
  }
}

// The next save in a folder removes the temporaries killed saves of this
// program left there, whatever file they were for (a page, an exported
// picture, the settings), and only those: a running save's, a file a user
// named alike, another user's and one with a second name stay.
TEST(SafeSave, RemovesOnlyTheTemporariesKilledSavesOfThisProgramLeft) {
  const testsupport::OwnSaveRecords records;
  TempDir dir;
  StoppedSaves killed, running;
  struct Left {
    std::string name;
    bool goes;
  };
  std::vector<Left> left;
  for (const char* target : {"page.z4g", "Other Page.Z4G", "export.png", "settings.ini", "README"}) {
    const std::string name = killed.Start(dir.File(target));
    ASSERT_FALSE(name.empty()) << target;
    left.push_back({name, true});
  }
  // Its second name makes it no longer a temporary alone.
  const std::string linked = killed.Start(dir.File("linked.png"));
  ASSERT_FALSE(linked.empty());
  left.push_back({linked, false});
  const std::string otherUsers = killed.Start(dir.File("theirs.z4g"));
  ASSERT_FALSE(otherUsers.empty());
  left.push_back({otherUsers, testsupport::CanPlayAnotherUser() ? false : true});
  // A save running now keeps its own.
  const std::string runs = running.Start(dir.File("running.z4g"));
  ASSERT_FALSE(runs.empty());
  left.push_back({runs, false});
  killed.KillAll();
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("elsewhere")));
  ASSERT_EQ(::link(dir.File(linked).c_str(), dir.File("elsewhere/kept.png").c_str()), 0);
  if (testsupport::CanPlayAnotherUser()) {
    ASSERT_EQ(::chown(dir.File(otherUsers).c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
  }
  // Files a user named in that form, and one of another form.
  for (const char* name : {".draft.z4g.backup.tmp", ".page.z4g.a1b2c3.tmp", ".export.png.Q9z8Y7.tmp", "page.z4g.a1b2c3.tmp"}) {
    WriteText(dir.File(name), "the user's");
    left.push_back({name, false});
  }

  // An export's save cleans what a page's save left, and the other way.
  ASSERT_TRUE(WriteFileSafely(dir.File("picture.png"), "a picture"));
  Names expected{"elsewhere", "picture.png"};
  for (const Left& l : left)
    if (!l.goes) expected.push_back(l.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDirectory(dir.Path()), expected);
  for (const char* name : {".draft.z4g.backup.tmp", ".page.z4g.a1b2c3.tmp"})
    EXPECT_EQ(ReadText(dir.File(name)), "the user's");
  // The running save, killed, goes with the next save of any kind.
  running.KillAll();
  ASSERT_TRUE(WriteFileSafely(dir.File("page.z4g"), "the page"));
  EXPECT_FALSE(FileExists(dir.File(runs)));
  // A working copy written into a folder its process made looks at nothing
  // else there.
  const std::string leftByKill = killed.Start(dir.File("page.z4g"));
  killed.KillAll();
  ASSERT_TRUE(SaveFileSafely(dir.File("member.bin"), [](SaveTemporary& temp) { return WriteTo(temp, "a member"); },
                             nullptr, SaveKind::kWorkingCopy));
  EXPECT_TRUE(IsRegularFile(dir.File(leftByKill)));
}

TEST(SafeSave, TellsItsTemporariesByTheirForm) {
  struct Case {
    const char* fileName;
    bool temporary;
  };
  const Case cases[] = {
      {".page.Z4G.a1b2c3.tmp", true},
      {".README.ZZZZZZ.tmp", true},
      {".export.png.Q9z8Y7.tmp", true},
      {".page.Z4G.a1b2c.tmp", false},  // not six characters of mkostemps
      {".page.Z4G.a1-2c3.tmp", false},
      {"page.Z4G.a1b2c3.tmp", false},  // no leading dot
      {".page.Z4Ga1b2c3.tmp", false},
      {"..a1b2c3.tmp", false},         // no name
      {".page.z4g.a1b2c3.tmp.tmp", false},
      {".page.z4g.a1b2c3.TMP", false},
      {".tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSaveTemporaryName(c.fileName), c.temporary) << c.fileName;
}

// A save killed (SIGKILL) while it writes a temporary named from the start
// (a file system without files that have no name) leaves its temporary
// beside the file and the file as it was; the next save of that file, or
// of another file in the folder, removes the temporary, however recently
// it was left, and a save running at the same time keeps its own.
TEST(SafeSave, TheNextSaveRemovesTheTemporaryOfAKilledSave) {
  const testsupport::NamedTemporaries named;
  const testsupport::OwnSaveRecords records;
  TempDir dir;
  const std::string target = dir.File("page.Z4G");
  WriteText(target, "the saved page");
  testsupport::KillWhenReady([&](int ready) {
    WriteFileSafely(target, std::string(1 << 16, 'x'));  // a warm-up save that finishes
    SaveFileSafely(target, [&](SaveTemporary& temp) {
      WriteTo(temp, "half a pa");
      testsupport::SayReady(ready);
      for (;;) ::pause();
      return true;
    });
  });
  ASSERT_EQ(ListDirectory(dir.Path()).size(), 2u) << "the page and the killed save's temporary";
  EXPECT_EQ(ReadText(target), std::string(1 << 16, 'x'));
  // A Save As to a new name removes that temporary as it begins; killed
  // the same way, it leaves its own and no file of that name.
  const Names firstKilled = ListDirectory(dir.Path());
  testsupport::KillWhenReady([&](int ready) {
    SaveFileSafely(dir.File("copy.z4g"), [&](SaveTemporary& temp) {
      WriteTo(temp, "half a co");
      testsupport::SayReady(ready);
      for (;;) ::pause();
      return true;
    });
  });
  const Names secondKilled = ListDirectory(dir.Path());
  ASSERT_EQ(secondKilled.size(), 2u) << "the page and the Save As's temporary";
  EXPECT_NE(secondKilled, firstKilled);
  EXPECT_FALSE(FileExists(dir.File("copy.z4g")));

  ASSERT_TRUE(SaveFileSafely(target, [&](SaveTemporary& temp) {
    // While this save runs, its own temporary is the only one.
    EXPECT_EQ(ListDirectory(dir.Path()), (Names{FileNameOf(temp.Path()), "page.Z4G"}));
    return WriteTo(temp, "the page again");
  }));
  EXPECT_EQ(ListDirectory(dir.Path()), Names{"page.Z4G"});
  EXPECT_EQ(ReadText(target), "the page again");
}

}  // namespace
