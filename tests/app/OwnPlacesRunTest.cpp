// The real program, on a screen of its own, started where it has no home
// folder or no temporary folder: a page is saved under a new name through
// the toolkit's own file dialog and the window closed, and nothing new is
// found outside the program's own places (nor at the root, where the
// toolkit's runtime folder and kept state went before).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "ShellTestSupport.h"
#include "app/base/AppStrings.h"
#include "page/base/StringTable.h"
#include "support/ExternalTools.h"
#include "support/HangBound.h"
#include "support/TempDir.h"

namespace own_places_run_test {

// An X server of the test's own (Xvfb) on a free display: the toolkit shows
// its real file dialog there, as on the user's screen.
class VirtualScreen {
 public:
  VirtualScreen() {
    int told[2];
    if (::pipe2(told, O_CLOEXEC) != 0) return;
    server_ = ::fork();
    if (server_ == 0) {
      // The display's number comes through descriptor 3.
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (::dup2(told[1], 3) < 0 || ::dup2(quiet, 1) < 0 || ::dup2(quiet, 2) < 0) ::_exit(126);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr);
      ::_exit(127);
    }
    ::close(told[1]);
    std::string number;
    pollfd ready{told[0], POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, testsupport::kHangBoundMs) == 1 && ::read(told[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(told[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualScreen() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
  }
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t server_ = -1;
  std::string display_;
};

// Every name below `folder` ("/" after a folder's), or only those right in
// it.
std::vector<std::string> Names(const std::string& folder, bool deep) {
  std::vector<std::string> names;
  std::error_code error;
  if (!deep) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names.push_back(entry.path().string());
  } else {
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      names.push_back(it->path().string() + (it->is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// How many of the texts said begin as the string `id` begins.
int CountSaid(const std::string& said, int id) {
  const std::string text = app::LoadAppString(id);
  const std::string lead = text.substr(0, text.find("%s"));
  int count = 0;
  for (std::size_t at = 0; (at = said.find(lead, at)) != std::string::npos; at += lead.size()) ++count;
  return count;
}

// The program is started with no temporary folder ($TMPDIR names none, no
// session runtime folder) and a home folder that is missing, unset, or
// there and empty; none of the desktop's base folders named. The page is
// saved, the window closed. Outside the page's folder only the program's
// own places (its settings', cache and data folders in an existing home)
// may hold anything new; no home folder is made, nothing at the root.
// Settings that cannot be kept are said once.
TEST(OwnPlacesRun, ASaveAsInTheToolkitsDialogLeavesNothingOutsideTheProgramsPlaces) {
  REQUIRE_TOOL("Xvfb");
  page::InstallProgramStringTable();
  const VirtualScreen screen;
  ASSERT_FALSE(screen.Display().empty()) << "the virtual screen did not start";
  struct Case {
    const char* name;
    const char* home;  // below the test's folder; nullptr: HOME unset
    bool homeThere;
  };
  const Case cases[] = {
      {"HOME names no folder", "home", false},
      {"HOME unset", nullptr, false},
      {"an empty home", "home", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string pages = dir / "pages", page = pages + "/page.z4g", said = dir / "said.txt";
    const std::string home = dir / "home";
    std::filesystem::create_directory(pages);
    if (c.homeThere) std::filesystem::create_directory(home);
    const std::vector<std::string> rootBefore = Names("/", false), before = Names(dir.Path(), true);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME",
                             "XDG_SESSION_TYPE", "WAYLAND_DISPLAY"})
      environment.remove(QString::fromLatin1(name));
    if (c.home != nullptr) environment.insert("HOME", QString::fromStdString(home));
    environment.insert("TMPDIR", QString::fromStdString(dir / "no temporary folder"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", QString::fromStdString(screen.Display()));
    environment.insert("LD_PRELOAD", PENNET_SAVE_AS_STAND_IN);
    environment.insert("PENNET_TEST_SAVE_AS", QString::fromStdString(page));
    environment.insert("PENNET_TEST_SAID", QString::fromStdString(said));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(pages));
    program.start(shelltest::BuiltProgram(), {});
    ASSERT_TRUE(program.waitForFinished(testsupport::kHangBoundMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(shelltest::CountObjectsInFile(page), 0) << "the new page, saved";

    std::vector<std::string> made;
    for (const std::string& name : Names(dir.Path(), true))
      if (std::find(before.begin(), before.end(), name) == before.end() && name != page && name != said) made.push_back(name);
    // In an existing home, the program's own places and the base folders
    // they lie in; nothing else anywhere.
    const std::vector<std::string> bases = {home + "/.config/", home + "/.cache/", home + "/.local/",
                                            home + "/.local/share/"};
    const std::vector<std::string> places = {home + "/.config/Tamarik/", home + "/.cache/pennet/",
                                             home + "/.local/share/Tamarik/"};
    if (c.homeThere)
      std::erase_if(made, [&](const std::string& name) {
        return std::find(bases.begin(), bases.end(), name) != bases.end() ||
               std::any_of(places.begin(), places.end(), [&](const std::string& at) { return name.starts_with(at); });
      });
    EXPECT_EQ(made, std::vector<std::string>{}) << "made outside the program's own places";
    EXPECT_EQ(Names("/", false), rootBefore) << "made at the root";
    if (c.homeThere) {
      EXPECT_TRUE(std::filesystem::exists(home + "/.config/Tamarik/Pennet.ini"));
      EXPECT_EQ(CountSaid(testsupport::ReadText(said), app::kStrSettingsNotKept), 0);
    } else {
      EXPECT_FALSE(std::filesystem::exists(home)) << "the home folder made";
      EXPECT_EQ(CountSaid(testsupport::ReadText(said), app::kStrSettingsNotKept), 1) << testsupport::ReadText(said);
    }
  }
}

}  // namespace own_places_run_test
