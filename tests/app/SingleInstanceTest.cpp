// One instance per user: a later start hands its files to the running one.
// Also the launch hand-off, which always starts, and its messages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QSignalSpy>

#include "ProgramRun.h"
#include "ShellTestSupport.h"
#include "app/base/AppStrings.h"
#include "app/dialogs/DataExchange.h"
#include "app/launch/CInstanceLock.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include "platform/desktop/LocalSocket.h"
#include "platform/files/Paths.h"
#include "platform/process/Hooks.h"
#include "support/AnotherUser.h"
#include "support/TempDir.h"
#include "support/TempPlaces.h"

namespace {

using app::CInstanceLock;
using shelltest::WaitUntil;

// File names are bytes: one in Shift-JIS or with a byte no text has goes
// over as it is.
TEST(FileHandOver, BlocksCarryTheirPathsAndNothingElse) {
  const QByteArrayList paths = {QByteArray("/tmp/a.z4g"), QStringLiteral("/tmp/頁 2.z4g").toUtf8(),
                                QByteArray("/tmp/\x83\x79\x81\x5b\x83\x57.z4g"), QByteArray("/tmp/\xff.z4g")};
  QByteArrayList decoded;
  const QByteArray block = app::EncodeFileList(paths);
  EXPECT_EQ(app::DecodeFileList(block, decoded), 1);
  EXPECT_EQ(decoded, paths);
  EXPECT_EQ(app::DecodeFileList(app::EncodeFileList({}), decoded), 1);
  EXPECT_TRUE(decoded.isEmpty());

  // Incomplete blocks wait for more; anything else is refused.
  EXPECT_EQ(app::DecodeFileList(block.left(block.size() - 1), decoded), 0);
  EXPECT_EQ(app::DecodeFileList(block.left(3), decoded), 0);
  EXPECT_EQ(app::DecodeFileList(QByteArray("GET / HTTP/1.0\r\n"), decoded), -1);
  EXPECT_EQ(app::DecodeFileList(block + "x", decoded), -1);
}

// Without a session folder the socket lies in "runtime-<user>" in the
// temporary folder, and only where no one else can move that folder away
// and put one of theirs in its place: a TMPDIR of another user's, sticky or
// not, or one everyone writes without the sticky bit, leaves the program
// on its own rather than under someone else's folder.
TEST(CInstanceLock, TheSocketNeverLiesUnderAnotherUsersFolder) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  testsupport::TempDir dir;
  ::chmod(dir.Path().c_str(), 01777);
  struct Case {
    const char* name;
    bool theirs;  // made by the other user, else by this one
    mode_t mode;
    bool used;
  };
  const Case cases[] = {
      {"a temporary folder of the user's", false, 0700, true},
      {"a sticky one of the user's open to all", false, 01777, true},
      {"one open to all without the sticky bit", false, 0777, false},
      {"another user's", true, 0755, false},
      {"another user's, sticky and open to all", true, 01777, false},
  };
  const testsupport::ScopedEnv noSession("XDG_RUNTIME_DIR"), display("DISPLAY", ":7");
  // No folder of the user's own under the cache home either (a file stands
  // where it would be made).
  testsupport::WriteText(dir / "a file", "");
  const testsupport::ScopedEnv noCache("XDG_CACHE_HOME", dir / "a file/cache");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string temp = dir / ("tmp" + std::to_string(++n));
    const auto make = [&] { return ::mkdir(temp.c_str(), 0700) == 0 && ::chmod(temp.c_str(), c.mode) == 0; };
    ASSERT_TRUE(c.theirs ? testsupport::RunAsAnotherUser(make) : make());
    const testsupport::ScopedEnv tmpdir("TMPDIR", temp);
    const QString name = CInstanceLock::DefaultServerName();
    if (c.used) {
      EXPECT_EQ(name.toStdString(), temp + "/runtime-root/PennetMutex2-:7");
    } else {
      EXPECT_TRUE(name.isEmpty()) << name.toStdString();
    }
  }
}

// A runtime folder someone else made at its name ("runtime-<user>" in the
// temporary folder, before the user's first start) is never used: the
// socket goes to the folder of the user's own under the cache home, where
// later starts find it and hand their files over as ever; the reason is
// there for the user to hear. Without such a folder either, the program
// runs on its own, and the reason says so too.
TEST(CInstanceLock, APlantedRuntimeFolderIsToldAndTheHandOverGoesThroughTheOwnPlace) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  const testsupport::PlantedRuntimeFolder places;
  testsupport::TempDir dir;
  const std::string& planted = places.planted;
  const CInstanceLock::Place place = CInstanceLock::DefaultPlace();
  EXPECT_EQ(place.serverName.toStdString(), places.cacheHome + "/pennet/PennetMutex2-:7");
  EXPECT_EQ(place.fallback, places.cacheHome + "/pennet");
  EXPECT_EQ(place.runtimeReason.folder, planted);
  EXPECT_EQ(place.runtimeReason.doubt, platform::FolderDoubt::kAnotherUsers);

  CInstanceLock first(place.serverName);
  ASSERT_EQ(first.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  QSignalSpy handed(&first, &CInstanceLock::sigFilesHandedOver);
  CInstanceLock second(CInstanceLock::DefaultServerName());
  const QByteArrayList files = {QByteArray::fromStdString(dir / "a.z4g")};
  EXPECT_EQ(second.ClaimOrHandOver(files), CInstanceLock::Claim::kHandedOver);
  ASSERT_TRUE(WaitUntil([&] { return handed.count() == 1; }));
  EXPECT_EQ(handed[0][0].value<QByteArrayList>(), files);
  EXPECT_TRUE(platform::ListDirectory(planted).empty()) << "nothing put in their folder";

  // No folder of the user's own for it either: on its own, and said why.
  testsupport::WriteText(dir / "a file", "");
  const testsupport::ScopedEnv noCache("XDG_CACHE_HOME", dir / "a file/cache");
  const CInstanceLock::Place alone = CInstanceLock::DefaultPlace();
  EXPECT_TRUE(alone.serverName.isEmpty());
  EXPECT_EQ(alone.fallback, "");
  EXPECT_EQ(alone.runtimeReason.folder, planted);
  EXPECT_EQ(alone.runtimeReason.doubt, platform::FolderDoubt::kAnotherUsers);
}

TEST(CInstanceLock, ALaterStartHandsItsFilesToTheFirst) {
  testsupport::TempDir dir;
  const QString name = QString::fromStdString(dir / "instance");
  CInstanceLock first(name);
  ASSERT_EQ(first.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  EXPECT_TRUE(first.IsListening());
  QSignalSpy handed(&first, &CInstanceLock::sigFilesHandedOver);

  CInstanceLock second(name);
  const QByteArrayList files = {QByteArray::fromStdString(dir / "a.z4g"), QByteArray::fromStdString(dir / "\xff.z4g")};
  EXPECT_EQ(second.ClaimOrHandOver(files), CInstanceLock::Claim::kHandedOver);
  EXPECT_FALSE(second.IsListening());
  ASSERT_TRUE(WaitUntil([&] { return handed.count() == 1; }));
  EXPECT_EQ(handed[0][0].value<QByteArrayList>(), files);

  // A launch hand-off starts beside the running one and hands nothing.
  CInstanceLock launched(name);
  EXPECT_EQ(launched.ClaimOrShare(), CInstanceLock::Claim::kShared);
  QApplication::processEvents();
  EXPECT_EQ(handed.count(), 1);
}

// Each X display has its own instance: the socket name carries the display
// (its screen number aside), so a start on another display does not hand
// its files to a window the user cannot see.
TEST(CInstanceLock, EachXDisplayHasItsOwnInstance) {
  const struct {
    const char* display;
    const char* suffix;
  } cases[] = {{"", ""}, {":0", "-:0"}, {":0.0", "-:0"}, {"host:10.1", "-host:10"}, {"/tmp/launch x:0", "-_tmp_launch_x:0"}};
  for (const auto& c : cases) EXPECT_EQ(app::DisplaySuffix(QString::fromUtf8(c.display)), QString::fromUtf8(c.suffix)) << c.display;

  testsupport::TempDir dir;
  const QByteArray keptRuntime = qgetenv("XDG_RUNTIME_DIR"), keptDisplay = qgetenv("DISPLAY");
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.Path()));
  const auto nameOn = [](const char* display) {
    qputenv("DISPLAY", display);
    return CInstanceLock::DefaultServerName();
  };
  const QString one = nameOn(":1"), oneScreen = nameOn(":1.0"), two = nameOn(":2");
  const auto restore = [](const char* name, const QByteArray& kept) {
    if (kept.isNull())
      qunsetenv(name);
    else
      qputenv(name, kept);
  };
  restore("XDG_RUNTIME_DIR", keptRuntime);
  restore("DISPLAY", keptDisplay);
  EXPECT_EQ(one, oneScreen);
  EXPECT_NE(one, two);
  EXPECT_TRUE(one.startsWith(QString::fromStdString(dir / "PennetMutex2"))) << one.toStdString();

  CInstanceLock first(one);
  ASSERT_EQ(first.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  CInstanceLock second(two);
  EXPECT_EQ(second.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst) << "another display starts its own";
  CInstanceLock third(oneScreen);
  EXPECT_EQ(third.ClaimOrHandOver({}), CInstanceLock::Claim::kHandedOver) << "the same display hands over";
}

// Later starts arriving together while the running instance is busy (each
// hand-over opens a page, which takes a while) all reach it: none of their
// files is lost, whatever order their blocks and hang-ups come in.
TEST(CInstanceLock, StartsArrivingWhileTheInstanceIsBusyAreAllHandedOver) {
  testsupport::TempDir dir;
  const QString name = QString::fromStdString(dir / "instance");
  CInstanceLock first(name);
  ASSERT_EQ(first.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  QByteArrayList received;
  QObject::connect(&first, &CInstanceLock::sigFilesHandedOver, [&](const QByteArrayList& files) {
    received += files;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a page being opened
  });
  constexpr int kStarts = 12;
  std::vector<std::thread> starts;
  std::atomic<int> handed{0};
  for (int i = 0; i < kStarts; ++i)
    starts.emplace_back([&, i] {
      CInstanceLock later(name);
      const QByteArrayList files = {QByteArray::fromStdString(dir / ("page" + std::to_string(i) + ".z4g"))};
      if (later.ClaimOrHandOver(files) == CInstanceLock::Claim::kHandedOver) ++handed;
    });
  // The instance runs its events while the starts come in.
  EXPECT_TRUE(WaitUntil([&] { return handed.load() == kStarts && received.size() == kStarts; }))
      << handed.load() << " handed over, " << received.size() << " received";
  for (std::thread& start : starts) start.join();
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received.size(), kStarts);
  EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
}

TEST(CInstanceLock, ASocketLeftByAnEndedInstanceIsTakenOver) {
  testsupport::TempDir dir;
  const QString name = QString::fromStdString(dir / "instance");
  testsupport::WriteText(name.toStdString(), "");  // nobody listens on it
  CInstanceLock lock(name);
  EXPECT_EQ(lock.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  EXPECT_TRUE(lock.IsListening());
}

TEST(CInstanceLock, OnlyExistingArgumentsAreHandedOverAsAbsolutePaths) {
  testsupport::TempDir dir;
  testsupport::WriteText(dir / "page.z4g", "x");
  testsupport::WriteText(dir / "\x83\x79\x81\x5b\x83\x57.z4g", "x");  // "ページ" in Shift-JIS
  testsupport::WriteText(dir / "\xff.z4g", "x");
  const QByteArray folder = QByteArray::fromStdString(dir.Path());
  const QByteArrayList arguments = {"no-such-file.z4g", folder + "/page.z4g", folder,
                                    folder + "/\x83\x79\x81\x5b\x83\x57.z4g", folder + "/./\xff.z4g",
                                    folder + "/\xfe.z4g"};
  EXPECT_EQ(app::ExistingPathArguments(arguments),
            (QByteArrayList{folder + "/page.z4g", folder, folder + "/\x83\x79\x81\x5b\x83\x57.z4g",
                            folder + "/\xff.z4g"}));
  // A relative name is made whole against the working folder.
  const std::filesystem::path kept = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  const QByteArrayList relative = app::ExistingPathArguments({"\xff.z4g", "../" + folder.mid(folder.lastIndexOf('/') + 1) + "/page.z4g"});
  std::filesystem::current_path(kept);
  EXPECT_EQ(relative, (QByteArrayList{folder + "/\xff.z4g", folder + "/page.z4g"}));
}

// Only this user's running instance is handed files. A socket at the name
// that belongs to someone else (the uid check stands in for another user
// here) is not connected to: this start takes the name over and runs, and
// their listener hears nothing. A lock file of theirs is taken away, not
// waited for.
TEST(CInstanceLock, ASocketOrLockOfAnotherUserIsNotUsed) {
  testsupport::TempDir dir;
  const QString name = QString::fromStdString(dir / "instance");
  CInstanceLock theirs(name);
  ASSERT_EQ(theirs.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  QSignalSpy heard(&theirs, &CInstanceLock::sigFilesHandedOver);
  const std::string lockPath = name.toStdString() + ".lock";
  platform::LocalLock theirLock(lockPath);
  ASSERT_TRUE(theirLock.TryLock(0));
  const auto inodeAt = [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  const ino_t theirLockFile = inodeAt(lockPath);

  CInstanceLock mine(name);
  mine.SetOwner(::geteuid() + 1);  // every file this test made is someone else's to it
  EXPECT_EQ(mine.ClaimOrHandOver({QByteArray::fromStdString(dir / "private.z4g")}), CInstanceLock::Claim::kFirst);
  EXPECT_TRUE(mine.IsListening());
  EXPECT_NE(inodeAt(lockPath), theirLockFile) << "their lock file was replaced, not waited for";
  QApplication::processEvents();
  EXPECT_EQ(heard.count(), 0) << "nothing is handed to another user's instance";

  // And the other way round: a start of this process's user is not heard
  // by the instance that now stands for someone else.
  QSignalSpy mineHeard(&mine, &CInstanceLock::sigFilesHandedOver);
  CInstanceLock later(name);
  later.ClaimOrHandOver({QByteArray::fromStdString(dir / "later.z4g")});
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(mineHeard.count(), 0);
}

// Connections that send nothing cannot hold the running instance: each is
// dropped once its time is up (a real start sends its list as it
// connects), and a real start among a flood of them is still heard.
TEST(CInstanceLock, IdleConnectionsAreDroppedAndAHandOverStillArrives) {
  testsupport::TempDir dir;
  const QString name = QString::fromStdString(dir / "instance");
  CInstanceLock first(name);
  first.SetConnectionLimits(4, 300);
  ASSERT_EQ(first.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  QSignalSpy handed(&first, &CInstanceLock::sigFilesHandedOver);
  std::vector<std::unique_ptr<platform::LocalConnection>> idle;
  int hungUp = 0;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(platform::LocalConnection::Connect(name.toStdString(), 1000));
    ASSERT_NE(idle.back(), nullptr) << i;
    idle.back()->Watch([](std::string_view) {}, [&hungUp] { ++hungUp; });
  }
  CInstanceLock later(name);
  const QByteArrayList files = {QByteArray::fromStdString(dir / "page.z4g")};
  EXPECT_EQ(later.ClaimOrHandOver(files), CInstanceLock::Claim::kHandedOver);
  ASSERT_TRUE(WaitUntil([&] { return handed.count() == 1; }));
  EXPECT_EQ(handed[0][0].value<QByteArrayList>(), files);
  EXPECT_TRUE(WaitUntil([&] { return hungUp == 300; })) << hungUp << " of 300 dropped";
}

// A block larger than its bound is refused whole: the instance hangs up
// and hands nothing on, however the block would go on.
TEST(CInstanceLock, ABlockBeyondItsBoundIsRefused) {
  testsupport::TempDir dir;
  const QString name = QString::fromStdString(dir / "instance");
  CInstanceLock first(name);
  ASSERT_EQ(first.ClaimOrHandOver({}), CInstanceLock::Claim::kFirst);
  QSignalSpy handed(&first, &CInstanceLock::sigFilesHandedOver);
  std::unique_ptr<platform::LocalConnection> sender = platform::LocalConnection::Connect(name.toStdString(), 1000);
  ASSERT_NE(sender, nullptr);
  bool hungUp = false;
  sender->Watch([](std::string_view) {}, [&] { hungUp = true; });
  const QByteArray oversized =
      app::EncodeFileList({QByteArray(CInstanceLock::kMaxBlockBytes, 'a')});  // one name as long as the bound
  std::thread writer([&] { sender->Write(std::string_view(oversized.constData(), oversized.size()), 5000); });
  EXPECT_TRUE(WaitUntil([&] { return hungUp; }));
  writer.join();
  EXPECT_EQ(handed.count(), 0);
}

// A hand-over (or a drop) of more than a few pages asks first, and opens
// no more than a person works with at once: each page takes a window and
// its memory.
TEST(HandOver, ManyPagesAreAskedAboutAndCut) {
  shelltest::ShellFixture shell;
  const std::string model = shelltest::MakePageFile(shell.dir / "model.z4g", 1);
  std::vector<std::string> pages;
  for (int i = 0; i < 2000; ++i) {
    pages.push_back(shell.dir / ("p" + std::to_string(i) + ".z4g"));
    std::filesystem::copy_file(model, pages.back());
  }
  const auto first = [&](int count) { return std::vector<std::string>(pages.begin(), pages.begin() + count); };
  std::vector<std::string> fewWithPictures = first(5);
  for (int i = 0; i < 10; ++i) fewWithPictures.push_back(shell.dir / ("picture" + std::to_string(i) + ".png"));
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    int answer;  // 0: no question expected
    const char* question;
    std::size_t opened;
  };
  const std::vector<Case> cases = {
      {"a few pages", first(5), 0, "", 5},
      {"a few pages and other files", fewWithPictures, 0, "", 5},
      {"a dozen, yes", first(12), platform::kIdYes, "12 個のページファイルを開きますか？", 12},
      {"two thousand, no", pages, platform::kIdNo, "2000 個のページファイルを開こうとしています。", 0},
      {"two thousand, yes", pages, platform::kIdYes, "最初の 20 個を開きますか？", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell.ui.messages.clear();
    if (c.answer != 0) shell.ui.answers.push_back(c.answer);
    shell.Frame().OpenDroppedFiles(c.paths);
    WaitUntil([&] { return shell.pennet->GetDocuments().size() >= c.opened && !shell.pennet->IsOpeningPage(); });
    EXPECT_EQ(shell.pennet->GetDocuments().size(), c.opened);
    for (std::size_t i = 0; i < shell.pennet->GetDocuments().size() && i < c.opened; ++i)
      EXPECT_EQ(shell.pennet->GetDocuments()[i]->GetPathName(), c.paths[i]);
    if (c.answer == 0) {
      EXPECT_TRUE(shell.ui.messages.empty());
    } else {
      ASSERT_EQ(shell.ui.messages.size(), 1u);
      EXPECT_NE(shell.ui.messages[0].find(c.question), std::string::npos) << shell.ui.messages[0];
    }
    shell.pennet->CloseAllDocuments();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Two real processes: the second, given a page file, makes the first open
// it (the first lists it as its newest recent file) and ends at once.
TEST(SingleInstance, ASecondProgramMakesTheFirstOpenItsFile) {
  testsupport::TempDir home;
  shelltest::ProgramRun run(home);
  const std::string page = shelltest::MakePageFile(home / "handed.z4g", 1);
  QProcess& first = run.Start({});
  ASSERT_TRUE(run.WaitForInstanceSocket()) << first.readAllStandardError().toStdString();

  QProcess& second = run.Start({QString::fromStdString(page)});
  ASSERT_TRUE(second.waitForFinished(testsupport::kHangBoundMs));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(second.readAllStandardError().isEmpty());  // no message with a file

  EXPECT_TRUE(run.WaitForRecentFile(page)) << first.readAllStandardError().toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);

  // A missing file is named by the later start, which hands over the
  // rest and ends.
  const std::string missing = home / "missing.z4g";
  QProcess& fourth = run.Start({QString::fromStdString(missing)});
  ASSERT_TRUE(fourth.waitForFinished(testsupport::kHangBoundMs));
  EXPECT_EQ(fourth.exitCode(), 0);
  const std::string said = fourth.readAllStandardError().toStdString();
  EXPECT_NE(said.find(missing), std::string::npos) << said;
  EXPECT_NE(said.find("ファイルを開けない"), std::string::npos) << said;
  EXPECT_EQ(first.state(), QProcess::Running);

  // Without a file the later start says why it ends.
  QProcess& third = run.Start({});
  ASSERT_TRUE(third.waitForFinished(testsupport::kHangBoundMs));
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_NE(third.readAllStandardError().toStdString().find(app::LoadAppString(app::kStrAlreadyRunning)),
            std::string::npos);
  EXPECT_EQ(first.state(), QProcess::Running);
}

// A launcher's hand-off block naming its socket, its name, the page's
// title and the image path.
std::string LaunchBlockBytes(const QString& socket, const std::string& image) {
  const std::u16string text =
      socket.toStdU16String() + u";Launcher;頁;" + QString::fromStdString(image).toStdU16String() + u";";
  std::string block(4, '\0');
  const auto n = static_cast<std::uint32_t>(2 * text.size());
  for (int i = 0; i < 4; ++i) block[i] = static_cast<char>(n >> (8 * i));
  for (const char16_t unit : text) block += static_cast<char>(unit & 0xFF), block += static_cast<char>(unit >> 8);
  return block;
}

// A launcher's start runs beside a running instance, tells the launcher the
// page opened, and ends when the launcher asks its page to close.
TEST(SingleInstance, ALaunchHandOffRunsBesideAndTalksToItsLauncher) {
  testsupport::TempDir home;
  shelltest::ProgramRun run(home);
  QProcess& first = run.Start({});
  ASSERT_TRUE(run.WaitForInstanceSocket());

  const QString socket = QString::fromStdString(home / "launcher.sock");
  shelltest::LauncherDouble launcher(socket);
  const std::string shmName = "/pennet-launch-" + std::to_string(::getpid());
  const std::string block = LaunchBlockBytes(socket, home / "o.png");
  const int fd = ::shm_open(shmName.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  ::close(fd);

  QProcess& launched = run.Start({QStringLiteral("/jssumap") + QString::fromStdString(shmName)});
  EXPECT_TRUE(launcher.WaitForLine(QStringLiteral("32771 1"))) << launched.readAllStandardError().toStdString();
  launcher.Send("32868 0");
  // The page was not changed: nothing was written, nothing is applied.
  EXPECT_TRUE(launcher.WaitForLine(QStringLiteral("32770 0")));
  EXPECT_TRUE(WaitUntil([&] { return launched.state() == QProcess::NotRunning; }));
  EXPECT_EQ(launched.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  ::shm_unlink(shmName.c_str());
}

// A hand-off block another user made is not read: its launcher hears
// nothing and no page of it opens, the user is told why, and the program
// goes on as a start without a page.
TEST(SingleInstance, ALaunchBlockOfAnotherUserIsNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user is played only by root";
  testsupport::TempDir home;
  shelltest::ProgramRun run(home);
  const QString socket = QString::fromStdString(home / "launcher.sock");
  shelltest::LauncherDouble launcher(socket);
  const std::string shmName = "/pennet-foreign-" + std::to_string(::getpid());
  const std::string block = LaunchBlockBytes(socket, home / "o.png");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::shm_open(shmName.c_str(), O_CREAT | O_EXCL | O_RDWR, 0644);
    ::_exit(fd >= 0 && ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct Unlink {
    std::string name;
    ~Unlink() { ::shm_unlink(name.c_str()); }
  } unlink{shmName};

  QProcess& launched = run.Start({QStringLiteral("/jssumap") + QString::fromStdString(shmName)});
  // The block is named as the argument names it.
  const std::string told =
      app::FillInString(app::kStrLaunchBlockNotOwn, "%s", {QString::fromStdString(shmName.substr(1))});
  std::string errors;
  EXPECT_TRUE(WaitUntil(
      [&] {
        errors += launched.readAllStandardError().toStdString();
        return errors.find(told) != std::string::npos;
      },
      20000))
      << errors;
  EXPECT_FALSE(launcher.WaitForLine(QStringLiteral("32771 1"), 1000));
  EXPECT_TRUE(launcher.lines.isEmpty());
  EXPECT_EQ(launched.state(), QProcess::Running);
}

}  // namespace
