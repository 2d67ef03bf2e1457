#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/KilledChild.h"
#include "support/TempDir.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

namespace {

using namespace platform;
using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteText;
using Names = std::vector<std::string>;

TEST(TempFiles, EngineTempFilesAreNewEmptyAndUnique) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.Path());
  std::string first, second;
  ASSERT_TRUE(PnUtilMakeTempFileName(first));
  ASSERT_TRUE(PnUtilMakeTempFileName(second));
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(FolderOf(path), tmp.Path());
    EXPECT_EQ(FileNameOf(path).rfind("CRV", 0), 0u) << path;
    EXPECT_TRUE(IsRegularFile(path));
    EXPECT_EQ(ReadText(path), "");
  }
}

TEST(TempFiles, ReportsFailureInsteadOfHandingBackAPath) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp / "no-such-folder");
  std::string path = "stale";
  EXPECT_FALSE(PnUtilMakeTempFileName(path));
  EXPECT_EQ(path, "");
  EXPECT_FALSE(PnUtilMakeTempFolder(path));
  EXPECT_EQ(path, "");
}

TEST(TempFiles, MakesUniqueFoldersWithThePrefix) {
  TempDir tmp;
  ScopedEnv env("TMPDIR", tmp.Path());
  std::string first, second;
  ASSERT_TRUE(PnUtilMakeTempFolder(first));
  ASSERT_TRUE(MakeTempFolder("PNT", second));
  EXPECT_NE(first, second);
  EXPECT_TRUE(IsDirectory(first));
  EXPECT_TRUE(IsDirectory(second));
  EXPECT_EQ(FileNameOf(first).rfind("CRV", 0), 0u);
  EXPECT_EQ(FileNameOf(second).rfind("PNT", 0), 0u);
  EXPECT_TRUE(ListDirectory(first).empty());
}

enum class Outcome { kWrites, kFails, kThrows };

// Writes "new" and then ends as the outcome says.
bool WriteNew(const std::string& tempPath, Outcome outcome) {
  WriteText(tempPath, "new");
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
      saved = SaveFileSafely(target, [&](const std::string& temp) { return WriteNew(temp, c.outcome); });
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

TEST(SafeSave, WritesBesideTheTargetWhileTheOldFileStaysWhole) {
  TempDir dir;
  const std::string target = dir / "doc.Z4G";
  WriteText(target, "previous content");
  std::string seenTemp, seenOld;
  ASSERT_TRUE(SaveFileSafely(target, [&](const std::string& temp) {
    seenTemp = temp;
    seenOld = ReadText(target);
    WriteText(temp, "next content");
    return true;
  }));
  EXPECT_EQ(FolderOf(seenTemp), dir.Path());  // same file system: the rename is atomic
  EXPECT_NE(seenTemp, target);
  EXPECT_EQ(seenOld, "previous content");
  EXPECT_EQ(ReadText(target), "next content");
}

TEST(SafeSave, KeepsPermissionBitsAndFollowsLinks) {
  TempDir dir;
  const std::string target = dir / "real.txt";
  WriteText(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string link = dir / "link.txt";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  const std::string bytes("new\0bytes\xFF", 10);
  ASSERT_TRUE(WriteFileSafely(link, bytes));
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadText(target), bytes);
}

TEST(SafeSave, FailsWithAReasonWhenTheFolderIsMissing) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileSafely(dir / "missing/out.txt", "x", &error));
  EXPECT_NE(error.find("missing/out.txt"), std::string::npos) << error;
}

// A document save removes every temporary that a killed save of a file of
// its extension left in the folder (a Save As to another name among them),
// however recently it was left, and only those: a running save's (locked),
// other programs' files of other forms, and files not ours to remove stay.
TEST(SafeSave, RemovesTheTemporariesOfKilledSavesOfFilesOfItsKind) {
  TempDir dir;
  const std::string target = dir.File("page.Z4G");
  struct Case {
    const char* name;
    bool goes;
  };
  const Case cases[] = {
      {".page.Z4G.a1b2c3.tmp", true},     // an earlier save of the same file
      {".page.Z4G.g7h8i9.tmp", true},     // left a moment ago
      {".other.Z4G.a1b2c3.tmp", true},    // a Save As to another name
      {".Other Page.z4g.Q9z8Y7.tmp", true},  // its extension in another case
      {".page.Z4G.d4e5f6.tmp", false},    // a save still running holds it
      {".other.png.a1b2c3.tmp", false},   // a file of another kind
      {".page.Z4G.a1b2c.tmp", false},     // not six characters of mkstemps
      {".page.Z4G.a1-2c3.tmp", false},
      {"page.Z4G.a1b2c3.tmp", false},     // no leading dot
      {".page.Z4Ga1b2c3.tmp", false},
      {".Z4G.a1b2c3.tmp", false},          // no name before the extension
  };
  for (const Case& c : cases) WriteText(dir.File(c.name), "part of a save");
  const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(".page.Z4G.a1b2c3.tmp").c_str(), old, 0), 0);
  // A save still running holds its temporary.
  const int held = ::open(dir.File(".page.Z4G.d4e5f6.tmp").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A folder of that form is no temporary.
  ASSERT_EQ(::mkdir(dir.File(".folder.Z4G.a1b2c3.tmp").c_str(), 0700), 0);
  ASSERT_TRUE(WriteFileSafely(target, "the page"));
  EXPECT_EQ(ReadText(target), "the page");
  Names left{"page.Z4G", ".folder.Z4G.a1b2c3.tmp"};
  for (const Case& c : cases)
    if (!c.goes) left.push_back(c.name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(ListDirectory(dir.Path()), left);
  ::close(held);
  // A working copy written into a folder its process made looks at nothing
  // else there: what a killed save left stays for the next document save.
  WriteText(dir.File(".page.Z4G.a1b2c3.tmp"), "part of a save");
  ASSERT_TRUE(SaveFileSafely(dir.File("member.Z4G"), [](const std::string& temp) {
    WriteText(temp, "a member");
    return true;
  }, nullptr, SaveKind::kWorkingCopy));
  EXPECT_TRUE(IsRegularFile(dir.File(".page.Z4G.a1b2c3.tmp")));
  ASSERT_TRUE(WriteFileSafely(target, "the page again"));
  EXPECT_FALSE(FileExists(dir.File(".page.Z4G.a1b2c3.tmp")));
}

TEST(SafeSave, TellsItsTemporariesByTheFileTheyAreFor) {
  struct Case {
    const char* fileName;
    const char* target;
    bool temporary;
  };
  const Case cases[] = {
      {".page.Z4G.a1b2c3.tmp", "page.Z4G", true},
      {".copy.z4g.ZZZZZZ.tmp", "page.Z4G", true},
      {".copy.z4g.ZZZZZZ.tmp", "page.png", false},
      {".README.a1b2c3.tmp", "README", true},  // a target without an extension: that file alone
      {".NEWS.a1b2c3.tmp", "README", false},
      {".z4g.a1b2c3.tmp", "page.z4g", false},
      {".page.z4g.a1b2c3.tmp.tmp", "page.z4g", false},
      {".page.z4g.a1b2c3.TMP", "page.z4g", false},
      {"..a1b2c3.tmp", "page.z4g", false},
      {".tmp", "page.z4g", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSaveTemporaryOf(c.fileName, c.target), c.temporary) << c.fileName << " beside " << c.target;
}

// A save killed (SIGKILL) while it writes leaves its temporary beside the
// file and the file as it was; the next save of that file, or of another
// file of its kind in the folder, removes the temporary, however recently
// it was left, and a save running at the same time keeps its own.
TEST(SafeSave, TheNextSaveRemovesTheTemporaryOfAKilledSave) {
  TempDir dir;
  const std::string target = dir.File("page.Z4G");
  WriteText(target, "the saved page");
  testsupport::KillWhenReady([&](int ready) {
    WriteFileSafely(target, std::string(1 << 16, 'x'));  // a warm-up save that finishes
    SaveFileSafely(target, [&](const std::string& temp) {
      WriteText(temp, "half a pa");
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
    SaveFileSafely(dir.File("copy.z4g"), [&](const std::string& temp) {
      WriteText(temp, "half a co");
      testsupport::SayReady(ready);
      for (;;) ::pause();
      return true;
    });
  });
  const Names secondKilled = ListDirectory(dir.Path());
  ASSERT_EQ(secondKilled.size(), 2u) << "the page and the Save As's temporary";
  EXPECT_NE(secondKilled, firstKilled);
  EXPECT_FALSE(FileExists(dir.File("copy.z4g")));

  ASSERT_TRUE(SaveFileSafely(target, [&](const std::string& temp) {
    // While this save runs, its own temporary is the only one.
    EXPECT_EQ(ListDirectory(dir.Path()), (Names{FileNameOf(temp), "page.Z4G"}));
    WriteText(temp, "the page again");
    return true;
  }));
  EXPECT_EQ(ListDirectory(dir.Path()), Names{"page.Z4G"});
  EXPECT_EQ(ReadText(target), "the page again");
}

}  // namespace
