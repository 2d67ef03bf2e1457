// Another member of the team folder a page lies in, who may rename names
// there and watches it: he never opens the save's temporary, whatever he
// renames over the page while it is written and however the page's access
// is made up (an ACL that shuts him out, many attributes); the access comes
// from the page the save set out to replace, never from what lies at the
// name when the writing is done.
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "support/AccessLists.h"
#include "support/AnotherUser.h"
#include "support/LoopMounts.h"
#include "support/NamedTemporaries.h"
#include "support/TempPlaces.h"
#include "support/TempDir.h"
#include "support/WatchingMember.h"

namespace save_access_race_test {

using namespace platform;
using testsupport::TempDir;

constexpr int kSaves = 1000;

// A team folder (02775, the group the other user is in) below a folder he
// may pass through.
std::string MakeTeamFolder(const std::string& below) {
  const std::string team = below + "/team";
  std::filesystem::create_directories(team);
  EXPECT_EQ(::chown(team.c_str(), 0, testsupport::kSharedGroup), 0);
  EXPECT_EQ(::chmod(team.c_str(), 02775), 0);
  return team;
}

// Her page as she left it (her own, open to her alone), put in place by a
// rename, as no save makes it: nothing of a temporary's form appears. Its
// stamp, as the window keeps it.
std::optional<FileStamp> PutHerPage(const std::string& page, int n) {
  const std::string made = page + ".hers";
  testsupport::WriteText(made, "her page " + std::to_string(n));
  const std::optional<FileStamp> stamp = ::chmod(made.c_str(), 0600) == 0 ? StampOfFile(made) : std::nullopt;
  return ::rename(made.c_str(), page.c_str()) == 0 ? stamp : std::nullopt;
}

struct stat StatOf(const std::string& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status;
}

// On a file system where the temporary is named from the start (FAT, NFS,
// FUSE), he renames his own 0644 file over her 0600 page as soon as her
// save's temporary appears. With the page's stamp (Ctrl+S) the save is
// refused before the temporary is given anyone; without one (Save As onto
// the page) it takes the access of the page found as it began, and is
// refused only where his rename came right after its own: the name then
// held his file, not what it wrote. Either way he never opens the
// temporary, and a page the save wrote is hers alone.
TEST(SaveAccessRace, AMemberRenamingHisFileOverThePageNeverOpensTheTemporary) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  const testsupport::NamedTemporaries named;
  for (const bool stamped : {true, false}) {
    SCOPED_TRACE(stamped ? "Ctrl+S: the page's stamp" : "Save As onto the page");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const std::string team = MakeTeamFolder(dir.Path()), page = team + "/page.z4g";
    ASSERT_TRUE(PutHerPage(page, 0));
    testsupport::WatchingMember member(team, page);
    ASSERT_TRUE(member.Watching());
    int saved = 0, refused = 0, takenOver = 0;
    for (int n = 1; n <= kSaves; ++n) {
      const std::optional<FileStamp> hers = PutHerPage(page, n);
      ASSERT_TRUE(hers);
      SaveRefusal refusal = SaveRefusal::kNone;
      SaveOptions options;
      options.refusal = &refusal;
      if (stamped) options.unchangedSince = hers;
      const bool ok = WriteFileSafely(page, "her page saved " + std::to_string(n), nullptr, options);
      ASSERT_TRUE(member.WaitForOne()) << "he saw no temporary of save " << n;
      saved += ok ? 1 : 0;
      // Refused before the rename, or after it, the name not taken.
      refused += refusal == SaveRefusal::kChangedOnDisk || refusal == SaveRefusal::kNameNotTaken ? 1 : 0;
      const struct stat now = StatOf(page);
      if (!stamped) {
        EXPECT_NE(refusal, SaveRefusal::kChangedOnDisk) << "a Save As knew no file to find changed, save " << n;
      }
      if (!stamped && refusal == SaveRefusal::kNameNotTaken) {
        EXPECT_NE(now.st_uid, ::geteuid()) << "a Save As said it did not take the name, save " << n;
      }
      if (now.st_uid != ::geteuid()) {
        ++takenOver;  // his rename came after the save's
        continue;
      }
      EXPECT_EQ(now.st_mode & 07777, 0600u) << "save " << n;
    }
    const std::int64_t opened = member.Stop();
    std::printf("[   info   ] %d saved, %d refused, %d pages his after the save; %lld temporaries seen\n", saved,
                refused, takenOver, static_cast<long long>(member.Seen()));
    EXPECT_EQ(opened, 0) << "he opened her temporary";
    EXPECT_EQ(saved + refused, kSaves);
    if (stamped) {
      EXPECT_GT(refused, 0) << "his rename came in time at least once";
    } else {
      EXPECT_LE(refused, takenOver) << "a Save As is refused only where his file took the name";
    }
  }
}

// A page 0640 in the team's group whose ACL shuts him out, with 200
// attributes of the user's: he watches for each save's temporary and opens
// it as soon as it appears, over and over until it is gone; he never opens
// one, on each file system tried, and the page keeps all of it.
TEST(SaveAccessRace, AnOpenerWatchingEverySaveOfAPageShutToHimNeverOpensIt) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  using namespace testsupport;
  const std::string acl =
      AclValue({{kAclUserObj, 6}, {kAclUser, 0, kAnotherUser}, {kAclGroupObj, 4}, {kAclMask, 4}, {kAclOther, 0}});
  for (const bool onBtrfs : {false, true}) {
    SCOPED_TRACE(onBtrfs ? "btrfs" : "the test's own folder");
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    std::optional<LoopMount> mount;
    std::string below = dir.Path();
    if (onBtrfs) {
      mount.emplace(FileSystemKind::kBtrfs, dir.Path());
      if (!mount->Mounted()) {
        std::printf("[ skipped  ] btrfs: %s\n", mount->Reason().c_str());
        continue;
      }
      ASSERT_EQ(::chmod(mount->Path().c_str(), 0711), 0);
      below = mount->Path();
    }
    const std::string team = MakeTeamFolder(below), page = team + "/page.z4g";
    ASSERT_TRUE(WriteFileSafely(page, "her page"));
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
    ASSERT_EQ(::chown(page.c_str(), static_cast<uid_t>(-1), kSharedGroup), 0);
    if (::setxattr(page.c_str(), detail::kAccessAclName, acl.data(), acl.size(), 0) != 0) continue;
    // As many as the file system keeps for one file, up to 200 (ext4 keeps
    // a block's worth).
    int notes = 0;
    while (notes < 200 && ::setxattr(page.c_str(), ("user.note" + std::to_string(notes)).c_str(), "hers", 4, 0) == 0)
      ++notes;
    ASSERT_GT(notes, 0);
    std::printf("[   info   ] %d attributes of the user's\n", notes);
    WatchingMember member(team);
    ASSERT_TRUE(member.Watching());
    for (int n = 0; n < kSaves; ++n) {
      ASSERT_TRUE(WriteFileSafely(page, "her page " + std::to_string(n)));
      ASSERT_TRUE(member.WaitForOne()) << "he saw no temporary of save " << n;
    }
    const std::int64_t opened = member.Stop();
    EXPECT_EQ(opened, 0) << "he opened her temporary";
    EXPECT_EQ(member.Seen(), kSaves) << "he saw every temporary appear";
    EXPECT_EQ(AttributeOf(page, detail::kAccessAclName), acl);
    EXPECT_EQ(AttributeOf(page, ("user.note" + std::to_string(notes - 1)).c_str()), "hers");
    EXPECT_EQ(StatOf(page).st_mode & 07777, 0640u);
    EXPECT_EQ(StatOf(page).st_gid, kSharedGroup);
    EXPECT_FALSE(RunAsAnotherUser([&] { return ::access(page.c_str(), R_OK) == 0; }));
  }
}

// Another member who, as each name appears in the team folder (the page's
// own, a temporary's), renames it away and puts at it a link of his to her
// private folder's letter; stopped, he says how many names he took.
class SwappingMember {
 public:
  SwappingMember(const std::string& team, const std::string& target) {
    int ready[2], stop[2], result[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0 || ::pipe(result) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]), ::close(stop[1]), ::close(result[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(testsupport::kAnotherUser) != 0 ||
          ::setuid(testsupport::kAnotherUser) != 0)
        ::_exit(3);
      const int watch = ::inotify_init1(IN_CLOEXEC);
      const bool watching = watch >= 0 && ::inotify_add_watch(watch, team.c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
      (void)!::write(ready[1], watching ? "y" : "n", 1);
      std::int64_t taken = 0;
      alignas(inotify_event) char events[64 * 1024];
      for (int n = 0;;) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if ((fds[0].revents & POLLIN) == 0) break;
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          const std::string name = event->len > 0 ? event->name : "";
          const std::string path = team + "/" + name;
          struct stat now {};
          // His own names: those he took away, and his links.
          if (name.empty() || name.starts_with("away-") ||
              (::lstat(path.c_str(), &now) == 0 && now.st_uid == testsupport::kAnotherUser))
            continue;
          if (::rename(path.c_str(), (team + "/away-" + std::to_string(n++)).c_str()) == 0) ++taken;
          (void)!::symlink(target.c_str(), path.c_str());
        }
      }
      (void)!::write(result[1], &taken, sizeof taken);
      ::_exit(0);
    }
    ::close(ready[1]), ::close(stop[0]), ::close(result[1]);
    stop_ = stop[1];
    result_ = result[0];
    char byte = 0;
    watching_ = child_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~SwappingMember() { Stop(); }
  SwappingMember(const SwappingMember&) = delete;
  SwappingMember& operator=(const SwappingMember&) = delete;
  bool Watching() const { return watching_; }
  std::int64_t Stop() {
    if (child_ <= 0) return -1;
    ::close(stop_);
    std::int64_t taken = -1;
    if (::read(result_, &taken, sizeof taken) != sizeof taken) taken = -1;
    ::close(result_);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
    return taken;
  }

 private:
  pid_t child_ = -1;
  int stop_ = -1, result_ = -1;
  bool watching_ = false;
};

// Her own places unusable (no temporary folder, no private runtime folder,
// no cache home): another member renames every name that appears beside
// her page away and links it to her private letter, through 1,000 saves on
// each road of the temporary (without a name until whole; named from the
// start, as on FAT). Nothing of hers but the page's one file is written
// or removed: her private folder holds what it held, each file unchanged.
TEST(SaveAccessRace, AMemberSwappingOrLinkingTheNamesBesideThePageReachesNothingElseOfHers) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another member";
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named from the start" : "without a name until whole");
    std::optional<testsupport::NamedTemporaries> road;
    if (named) road.emplace();
    TempDir dir, places;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    const testsupport::NoPlaceForOwnFolder nowhere(places.Path(), testsupport::TmpKind::kMissing);
    const std::string team = MakeTeamFolder(dir.Path()), page = team + "/page.z4g", mine = dir / "private";
    ASSERT_TRUE(std::filesystem::create_directory(mine));
    ASSERT_EQ(::chmod(mine.c_str(), 0755), 0);  // he may look in, not write
    testsupport::WriteText(mine + "/letter.txt", "her letter");
    testsupport::WriteText(mine + "/taxes.txt", "her taxes");
    ASSERT_EQ(::chmod((mine + "/letter.txt").c_str(), 0644), 0);
    const auto stamps = [&] {
      std::vector<std::string> seen;
      for (const std::string& name : ListDirectory(mine)) {
        const struct stat status = StatOf(mine + "/" + name);
        seen.push_back(name + " " + std::to_string(status.st_ino) + " " + std::to_string(status.st_mtim.tv_nsec) + " " +
                       testsupport::ReadText(mine + "/" + name));
      }
      seen.push_back(std::to_string(StatOf(mine).st_mtim.tv_nsec));
      return seen;
    };
    const std::vector<std::string> before = stamps();
    SwappingMember member(team, mine + "/letter.txt");
    ASSERT_TRUE(member.Watching());
    int saved = 0;
    for (int n = 0; n < kSaves; ++n) saved += WriteFileSafely(page, "her page " + std::to_string(n)) ? 1 : 0;
    const std::int64_t taken = member.Stop();
    std::printf("[   info   ] %d of %d saved; he took %lld names\n", saved, kSaves, static_cast<long long>(taken));
    EXPECT_GT(taken, 0);
    EXPECT_EQ(stamps(), before);
  }
}

}  // namespace save_access_race_test
