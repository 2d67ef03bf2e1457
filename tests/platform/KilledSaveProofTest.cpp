// The rules that prove a file at a killed save's recorded name that save's
// own, each judged on the test's own file system, without a mount, so that
// a run as a plain user sees them too: what tells the file apart (its inode
// number with its birth time or its generation number, never the number
// alone), the bytes its save put first where nothing tells files apart
// (recorded, and compared), its emptiness since the save began, and whose
// it is (another owner's file given to him where the test runs as root,
// else the sweep judging for another user, to whom her file is his).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveSweep.h"
#include "support/AnotherUser.h"
#include "support/StoppedSaves.h"
#include "support/TempDir.h"

namespace killed_save_proof_test {

using namespace platform;
using testsupport::TempDir;

constexpr const char* kName = ".page.z4g.Ab12Cd.tmp";

// What the record says told the file apart, beside its inode number.
enum class Recorded {
  kNothing,            // no identity at all (killed before it was recorded)
  kInodeAlone,         // as a save records it where nothing tells files apart
  kWhole,              // the file's inode number, birth time and generation
  kBornAlone,          // its birth time, no generation
  kGenerationAlone,    // its generation, no birth time (ext3, NFS)
  kAnotherBirth,       // its inode number, another birth time
  kAnotherGeneration,  // its inode number, another generation
};

std::vector<FileIdentity> RecordedAs(Recorded recorded, const FileIdentity& file) {
  FileIdentity said{file.inode, {}, {}};
  switch (recorded) {
    case Recorded::kNothing: return {};
    case Recorded::kInodeAlone: break;
    case Recorded::kWhole: said = file; break;
    case Recorded::kBornAlone: said.born = file.born; break;
    case Recorded::kGenerationAlone: said.generation = file.generation; break;
    case Recorded::kAnotherBirth: said.born = timespec{file.born->tv_sec - 1, file.born->tv_nsec}; break;
    case Recorded::kAnotherGeneration: said.generation = *file.generation + 1; break;
  }
  return {said};
}

bool NeedsBirth(Recorded r) {
  return r == Recorded::kWhole || r == Recorded::kBornAlone || r == Recorded::kAnotherBirth;
}
bool NeedsGeneration(Recorded r) {
  return r == Recorded::kWhole || r == Recorded::kGenerationAlone || r == Recorded::kAnotherGeneration;
}

// What tells the file apart, asked of the system here: the birth time
// statx gives, the generation number its ioctl gives.
FileIdentity AsTheSystemTellsIt(const std::string& path) {
  FileIdentity identity;
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0) return identity;
  identity.inode = status.stx_ino;
  if ((status.stx_mask & STATX_BTIME) != 0 && status.stx_btime.tv_sec != 0)
    identity.born = timespec{status.stx_btime.tv_sec, static_cast<long>(status.stx_btime.tv_nsec)};
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (int generation = 0; fd.IsOpen() && ::ioctl(fd.Get(), FS_IOC_GETVERSION, &generation) == 0)
    identity.generation = static_cast<std::uint32_t>(generation);
  return identity;
}

std::string Bytes(const detail::SaveToken& token) { return std::string(token.begin(), token.end()); }

// For its life, the sweep judges for a user other than the one running the
// test: each of her files is another owner's to it.
class SweepForAnotherUser {
 public:
  SweepForAnotherUser() : was_(detail::SetSweepUser(::geteuid() + 1)) {}
  ~SweepForAnotherUser() { detail::SetSweepUser(was_); }
  SweepForAnotherUser(const SweepForAnotherUser&) = delete;
  SweepForAnotherUser& operator=(const SweepForAnotherUser&) = delete;

 private:
  std::optional<uid_t> was_;
};

// One file at a killed save's name, judged by what its record says; and
// whether what stays there keeps the record, as only the user's own may
// prove its save's later.
TEST(KilledSaveProof, AFileAtAKilledSavesNameGoesOnlyWhenItsRecordProvesItTheSaves) {
  const std::optional<detail::SaveToken> drawn = detail::DrawSaveToken();
  ASSERT_TRUE(drawn);
  const detail::SaveToken token = *drawn;
  detail::SaveToken lastChanged = token;
  lastChanged.back() ^= 1;
  const std::string page = "the rest of the page";
  const std::string saves = Bytes(token) + page, almost = Bytes(lastChanged) + page;
  struct Case {
    const char* name;
    std::string bytes;
    Recorded recorded;
    bool tokenRecorded;
    bool olderThanTheSave;  // the file was there before the save began
    bool anotherOwner;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"its inode number, birth time and generation", page, Recorded::kWhole, false, false, false, true},
      {"its inode number and birth time", page, Recorded::kBornAlone, false, false, false, true},
      {"its inode number and generation", page, Recorded::kGenerationAlone, false, false, false, true},
      {"its inode number with another birth time", page, Recorded::kAnotherBirth, false, false, false, false},
      {"its inode number with another generation", page, Recorded::kAnotherGeneration, false, false, false, false},
      {"its inode number alone", page, Recorded::kInodeAlone, false, false, false, false},
      {"its inode number alone; the save's bytes first", saves, Recorded::kInodeAlone, true, false, false, true},
      {"its inode number alone; the save's bytes but the last first", almost, Recorded::kInodeAlone, true, false,
       false, false},
      {"its inode number alone; the save's bytes first, none recorded", saves, Recorded::kInodeAlone, false, false,
       false, false},
      {"another file by its birth time, with the save's bytes first", saves, Recorded::kAnotherBirth, true, false,
       false, false},
      {"empty, made since the save began", "", Recorded::kNothing, false, false, false, true},
      {"empty, there before the save began", "", Recorded::kNothing, false, true, false, false},
      {"another user's, the save's bytes first", saves, Recorded::kInodeAlone, true, false, true, true},
      {"another user's, its identity recorded", page, Recorded::kWhole, false, false, true, false},
      {"another user's, empty since the save began", "", Recorded::kNothing, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const std::string path = dir / kName;
    testsupport::WriteText(path, c.bytes);
    const FileIdentity file = AsTheSystemTellsIt(path);
    if ((NeedsBirth(c.recorded) && !file.born) || (NeedsGeneration(c.recorded) && !file.generation)) {
      std::printf("[ skipped  ] %s: the test's file system keeps no %s\n", c.name,
                  file.born ? "generation number" : "birth time");
      continue;
    }
    std::optional<SweepForAnotherUser> judgedForHim;
    if (c.anotherOwner && testsupport::CanPlayAnotherUser()) {
      ASSERT_EQ(::chown(path.c_str(), testsupport::kAnotherUser, static_cast<gid_t>(-1)), 0);
    } else if (c.anotherOwner) {
      judgedForHim.emplace();
    }
    // The stamp the folder's file system put on the save's temporary: a
    // minute before this file was made, or an hour after.
    const timespec madeSince{std::time(nullptr) + (c.olderThanTheSave ? 3600 : -60), 0};
    const Descriptor folder(::open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.IsOpen());
    const std::optional<detail::SaveToken> recordedToken =
        c.tokenRecorded ? std::optional<detail::SaveToken>(token) : std::nullopt;
    EXPECT_EQ(detail::RemoveKilledTemporary(folder.Get(), kName, madeSince, RecordedAs(c.recorded, file),
                                            recordedToken),
              c.removed);
    EXPECT_EQ(FileExists(path), !c.removed);
    EXPECT_EQ(detail::UsersOwnLiesAt(folder.Get(), kName), !c.removed && !c.anotherOwner)
        << "the record stays while the user's own lies at its name, and only then";
  }
}

// A page's save killed while it wrote, on the road where its temporary is
// named from the start, its record changed to say what a save records
// where nothing tells files apart (the inode numbers alone): the bytes the
// save put first, which its record holds, prove its temporary at the next
// start; with one of them changed since, it stays, and so does its record.
TEST(KilledSaveProof, ThePagesFirstBytesAreRecordedAndComparedWhereNothingTellsFilesApart) {
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "a first byte changed since" : "as the save left it");
    const testsupport::OwnSaveRecords records;
    const TempDir dir;
    testsupport::StoppedSaves killed;
    const std::string left = killed.Start(dir / "page.z4g", true);
    ASSERT_FALSE(left.empty());
    killed.KillAll();
    ASSERT_EQ(records.Records().size(), 1u);
    bool hadToken = false;
    const auto toldNothing = [&](std::vector<std::string>& fields) {
      for (std::string& field : fields) {
        hadToken |= field.starts_with("@token:");
        if (field.starts_with("@made:")) field = field.substr(0, field.find('/')) + "/-/-";
      }
    };
    ASSERT_TRUE(testsupport::EditRecordFields(records.RecordPath(records.Records()[0]), toldNothing));
    EXPECT_TRUE(hadToken) << "the bytes the save put first are in its record";
    if (changed) {
      const Descriptor fd(::open((dir / left).c_str(), O_RDWR | O_CLOEXEC));
      char first = 0;
      ASSERT_EQ(::pread(fd.Get(), &first, 1, 0), 1);
      first = static_cast<char>(first ^ 1);
      ASSERT_EQ(::pwrite(fd.Get(), &first, 1, 0), 1);
    }
    RemoveKilledSaves();
    EXPECT_EQ(FileExists(dir / left), changed);
    EXPECT_EQ(records.Records().size(), changed ? 1u : 0u);
  }
}

// A birth time is what a look of the system holds, but nought: a file
// system that keeps none may hand over nought for every file (fusefat
// does), and every file there would then share it. Such a file is told
// apart by nothing but its inode number, which another file made after it
// may get: never proved the very file a save made.
TEST(KilledSaveProof, ABirthTimeOfNoughtTellsNoFileApart) {
  struct Case {
    const char* name;
    bool inMask;
    timespec handed;
    std::optional<timespec> born;
  };
  for (const Case& c : {Case{"kept", true, {1700000000, 250}, timespec{1700000000, 250}},
                        Case{"nought", true, {0, 0}, std::nullopt},
                        Case{"nought seconds, some nanoseconds", true, {0, 1}, timespec{0, 1}},
                        Case{"not in the look", false, {1700000000, 250}, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    struct statx look {};
    look.stx_mask = STATX_INO | (c.inMask ? STATX_BTIME : 0);
    look.stx_ino = 12;
    look.stx_btime.tv_sec = c.handed.tv_sec;
    look.stx_btime.tv_nsec = static_cast<std::uint32_t>(c.handed.tv_nsec);
    const std::optional<timespec> born = BirthTimeIn(look);
    ASSERT_EQ(born.has_value(), c.born.has_value());
    if (born) {
      EXPECT_EQ(born->tv_sec, c.born->tv_sec);
      EXPECT_EQ(born->tv_nsec, c.born->tv_nsec);
    }
    const FileIdentity recorded{look.stx_ino, born, std::nullopt};
    const FileIdentity another{look.stx_ino, BirthTimeIn(look), std::nullopt};
    EXPECT_EQ(recorded.IsFile(another), c.born.has_value()) << "another file at the number proved the save's";
  }
}

}  // namespace killed_save_proof_test
