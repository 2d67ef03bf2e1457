// The launch hand-off block: the argument that names it, the block's
// layout, and reading it from shared memory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/launch/CLauncherLink.h"
#include "app/launch/LaunchBlock.h"
#include "platform/desktop/SharedMemory.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace app {

void PrintTo(const LaunchBlock& block, std::ostream* out) {
  *out << '{' << block.channel << " | " << block.launcherName << " | " << block.launchTitle << " | "
       << block.launchExportPath << '}';
}

}  // namespace app

namespace {

using app::LaunchBlock;
using app::ParseLaunchBlock;
using Bytes = std::vector<std::uint8_t>;

// A block as a launcher writes it: the byte count, then UTF-16LE text.
Bytes MakeBlock(const std::u16string& text, std::int64_t claimedBytes = -1) {
  const auto n = static_cast<std::uint32_t>(claimedBytes >= 0 ? claimedBytes : 2 * text.size());
  Bytes block = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 24)};
  for (const char16_t unit : text) {
    block.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    block.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return block;
}

TEST(LaunchBlock, ReadsTheFourFields) {
  struct Case {
    const char* name;
    std::u16string text;
    LaunchBlock expected;
  };
  const Case cases[] = {
      {"all four", u"/run/l.sock;編集ソフト;表紙;/tmp/out.png;", {"/run/l.sock", "編集ソフト", "表紙", "/tmp/out.png"}},
      {"no final ;", u"/run/l.sock;L;T;/tmp/out.png", {"/run/l.sock", "L", "T", ""}},
      {"two fields", u"ch;name;", {"ch", "name", "", ""}},
      {"empty fields", u";;;;", {"", "", "", ""}},
      {"text after the fourth", u"a;b;c;d;e;f", {"a", "b", "c", "d"}},
      {"no text", u"", {"", "", "", ""}},
      {"ends at a NUL", std::u16string(u"a;b;c\0d;", 8) + u"e;", {"a", "b", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<LaunchBlock> block = ParseLaunchBlock(MakeBlock(c.text));
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(*block, c.expected);
  }
}

// Broken UTF-16 from the launcher becomes a stand-in character, never
// bytes that are not UTF-8.
TEST(LaunchBlock, ALoneSurrogateDoesNotBreakTheText) {
  const std::optional<LaunchBlock> block = ParseLaunchBlock(MakeBlock(u"a\xD800;b;c;d;"));
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->channel.substr(0, 1), "a");
  EXPECT_EQ(block->channel.find("\xED\xA0\x80"), std::string::npos);
  EXPECT_LE(block->channel.size(), 4u);
  EXPECT_EQ(block->launchExportPath, "d");
}

// The count comes from another program: a block that claims more than it
// holds is refused, never read past; an odd last byte is left out.
TEST(LaunchBlock, RefusesShortBlocksAndCountsPastTheEnd) {
  EXPECT_FALSE(ParseLaunchBlock(Bytes{}).has_value());
  EXPECT_FALSE(ParseLaunchBlock(Bytes{8, 0, 0}).has_value());
  EXPECT_FALSE(ParseLaunchBlock(MakeBlock(u"a;b;c;d;", 18)).has_value());
  EXPECT_FALSE(ParseLaunchBlock(MakeBlock(u"a;", 0xFFFFFFFF)).has_value());

  Bytes odd = MakeBlock(u"a;b;c;d;", 17);
  odd.push_back('x');
  const std::optional<LaunchBlock> block = ParseLaunchBlock(odd);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->launchExportPath, "d");
  // A count below the text's length reads only that much.
  EXPECT_EQ(ParseLaunchBlock(MakeBlock(u"ab;cd;", 6))->channel, "ab");
  EXPECT_EQ(ParseLaunchBlock(MakeBlock(u"ab;cd;", 6))->launcherName, "");
}

// Random bytes: a block is read exactly when its count fits in what
// follows it, and never outside its bytes (the sanitizer build checks).
TEST(LaunchBlock, GarbageIsTakenOnlyWhenItsCountFits) {
  std::mt19937 random(20240501);
  for (int round = 0; round < 500; ++round) {
    Bytes bytes(random() % 64);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    if (bytes.size() >= 4 && round % 2 == 0) {
      bytes[0] = static_cast<std::uint8_t>(random() % (bytes.size() - 3));
      bytes[1] = bytes[2] = bytes[3] = 0;
    }
    const std::uint64_t count =
        bytes.size() < 4 ? 0 : bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint64_t{bytes[3]} << 24;
    const bool fits = bytes.size() >= 4 && count <= bytes.size() - 4;
    EXPECT_EQ(ParseLaunchBlock(bytes).has_value(), fits) << "round " << round;
  }
}

TEST(LaunchBlock, OnlyAFirstArgumentStartingWithTheTagNamesABlock) {
  struct Case {
    std::vector<std::string> arguments;
    std::string name;
  };
  const Case cases[] = {
      {{"/jssumap/PennetShare1"}, "PennetShare1"},
      {{"/jssumap/"}, ""},
      {{"x/jssumap/PennetShare1"}, ""},
      {{"/JSSUMAP/PennetShare1"}, ""},
      {{"page.z4g", "/jssumap/PennetShare1"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(app::GetLaunchMemoryName(c.arguments), c.name);
}

// A shared-memory object for one test, removed at the end.
class SharedBlock {
 public:
  SharedBlock(const Bytes& bytes) : name_("/pennet-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_)) {
    const int fd = ::shm_open(name_.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot make the shared-memory block");
    ::close(fd);
  }
  ~SharedBlock() { ::shm_unlink(name_.c_str()); }
  std::string Name() const { return name_.substr(1); }  // as the argument names it

 private:
  static inline int count_ = 0;
  std::string name_;
};

TEST(LaunchBlock, IsReadFromSharedMemoryOfItsName) {
  const SharedBlock good(MakeBlock(u"/run/l.sock;L;T;/tmp/o.png;"));
  const std::optional<LaunchBlock> block = app::ReadLaunchMemory(good.Name());
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(*block, (LaunchBlock{"/run/l.sock", "L", "T", "/tmp/o.png"}));
  EXPECT_FALSE(app::ReadLaunchMemory("pennet-test-no-such-block").has_value());
  EXPECT_FALSE(app::ReadLaunchMemory("").has_value());

  // The object's own size bounds the block, however large the count.
  const SharedBlock lying(MakeBlock(u"a;b;c;d;", 4000));
  EXPECT_FALSE(app::ReadLaunchMemory(lying.Name()).has_value());
  const SharedBlock huge(Bytes(app::kMaxLaunchBlockBytes + 1, 0));
  bool notOwn = true;
  EXPECT_FALSE(app::ReadLaunchMemory(huge.Name(), &notOwn).has_value());
  EXPECT_FALSE(notOwn) << "too large is not someone else's";
}

// The uid that plays another local user.
constexpr uid_t kLaunchStrangerUid = 65534;

// Makes the object `name` as another user would: in a child process that
// runs as that user. False when this process cannot become another user.
bool MakeBlockAsOtherUser(const std::string& name, const Bytes& bytes, mode_t mode) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgid(kLaunchStrangerUid) != 0 || ::setuid(kLaunchStrangerUid) != 0) ::_exit(2);
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, mode);
    if (fd < 0 || ::fchmod(fd, mode) != 0) ::_exit(3);
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::_exit(written ? 0 : 4);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A block is read only when it is this user's alone: made by this user and
// writable by nobody else. One that another user made (or was given), or
// that others may write (and so change the page's image path under the
// program), is refused, said so, and nothing of it is read.
TEST(LaunchBlock, OnlyABlockOfTheUsersOwnIsRead) {
  const uid_t me = ::geteuid();
  if (me != 0) GTEST_SKIP() << "another user is played only by root";
  enum class Maker { kMe, kGivenAway, kOtherUser };
  struct Case {
    const char* what;
    Maker maker;
    mode_t mode;
    bool read;
  } const cases[] = {
      {"mine", Maker::kMe, 0600, true},
      {"mine, readable by all", Maker::kMe, 0644, true},
      {"mine, the group may write", Maker::kMe, 0620, false},
      {"mine, others may write", Maker::kMe, 0602, false},
      {"mine, all may write", Maker::kMe, 0666, false},
      {"given to another user", Maker::kGivenAway, 0600, false},
      {"made by another user", Maker::kOtherUser, 0644, false},
      {"made by another user, all may write", Maker::kOtherUser, 0666, false},
  };
  const Bytes bytes = MakeBlock(u"/run/l.sock;L;T;/tmp/o.png;");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "/pennet-test-owner-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
    if (c.maker == Maker::kOtherUser) {
      ASSERT_TRUE(MakeBlockAsOtherUser(name, bytes, c.mode));
    } else {
      const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ASSERT_EQ(::fchmod(fd, c.mode), 0);
      if (c.maker == Maker::kGivenAway) {
        ASSERT_EQ(::fchown(fd, kLaunchStrangerUid, kLaunchStrangerUid), 0);
      }
      ::close(fd);
    }
    bool notOwn = !c.read;
    const std::optional<LaunchBlock> block = app::ReadLaunchMemory(name.substr(1), &notOwn);
    EXPECT_EQ(block.has_value(), c.read);
    EXPECT_EQ(notOwn, !c.read);
    std::vector<std::uint8_t> out{1, 2, 3};
    std::string reason;
    EXPECT_EQ(platform::ReadSharedMemory(name, 4096, me, out, &reason),
              c.read ? platform::SharedMemoryRead::kRead : platform::SharedMemoryRead::kNotOwn);
    EXPECT_EQ(out.empty(), !c.read) << "nothing of a refused block is kept";
    EXPECT_EQ(reason.empty(), c.read) << reason;
    ::shm_unlink(name.c_str());
  }
}

// A FIFO at the block's name is refused at once, never waited on.
TEST(LaunchBlock, AFifoAtTheBlocksNameIsRefusedWithoutWaiting) {
  const std::string name = "pennet-test-fifo-" + std::to_string(::getpid());
  const std::string fifo = "/dev/shm/" + name;
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  bool notOwn = false;
  std::optional<LaunchBlock> block;
  EXPECT_TRUE(testsupport::FinishesWithin([&] { block = app::ReadLaunchMemory(name, &notOwn); }, {fifo}));
  EXPECT_FALSE(block.has_value());
  EXPECT_TRUE(notOwn);
  ::unlink(fifo.c_str());
}

}  // namespace

namespace {

// The page's news goes only to a launcher of its own user: a socket the
// hand-off names but whose listener runs as someone else hears nothing,
// and the page goes on without it.
TEST(LauncherLink, TellsOnlyALauncherOfItsOwnUser) {
  testsupport::TempDir dir;
  const QString socket = QString::fromStdString(dir / "launcher.sock");
  shelltest::LauncherDouble launcher(socket);
  const uid_t me = ::geteuid();

  app::CLauncherLink strangers(socket, nullptr, me + 1);
  EXPECT_FALSE(strangers.Post(app::CLauncherLink::kPageOpened, 7));
  app::CLauncherLink own(socket);
  ASSERT_TRUE(own.Post(app::CLauncherLink::kPageOpened, 8));
  ASSERT_TRUE(launcher.WaitForLine(QStringLiteral("32771 8")));
  EXPECT_EQ(launcher.lines, QStringList{QStringLiteral("32771 8")});
}

// The system is asked who listens, as for the instance socket: a listener
// running as another user on a socket file of this user's (made before it
// became that user) hears nothing either.
TEST(LauncherLink, AsksTheSystemWhoListens) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user is played only by root";
  testsupport::TempDir dir;
  const std::string socket = dir / "launcher.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The file is made as this user; the listening is another user's.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    if (::setgid(kLaunchStrangerUid) != 0 || ::setuid(kLaunchStrangerUid) != 0 || ::listen(fd, 4) != 0) ::_exit(3);
    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  struct stat status {};
  const bool mine = ::lstat(socket.c_str(), &status) == 0 && status.st_uid == ::geteuid();
  app::CLauncherLink link(QString::fromStdString(socket));
  const bool posted = listening && link.Post(app::CLauncherLink::kPageOpened, 9);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(listening);
  ASSERT_TRUE(mine) << "the socket file is this user's: only the listener tells";
  EXPECT_FALSE(posted);
}

}  // namespace
