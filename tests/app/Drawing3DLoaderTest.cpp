#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "ProgramRun.h"
#include "ShellTestSupport.h"
#include "support/TempDir.h"

namespace {

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The real program where its 3D drawing library cannot be loaded: the
// window comes up, one message says why (on the screenless platform, on the
// standard error), and the program goes on running.
TEST(Drawing3DLoader, AProgramWithoutItsDrawingLibrarySaysWhyOnceAndGoesOn) {
  testsupport::TempDir home;
  const std::string missing = home / "nowhere/libOSMesa.so.8";
  const testsupport::ScopedEnv environment("PENNET_OSMESA_LIBRARY", missing);
  shelltest::ProgramRun run(home);
  QProcess& process = run.Start({});
  std::string said;
  // The whole line, reason included: the pipe may hand it over in pieces.
  const auto hasSaid = [&] {
    said += process.readAllStandardError().toStdString();
    const std::size_t at = said.find("OSMesa cannot be loaded");
    return at != std::string::npos && said.find('\n', at) != std::string::npos;
  };
  ASSERT_TRUE(shelltest::WaitUntil(hasSaid)) << said;
  EXPECT_NE(said.find(missing), std::string::npos) << said;
  // Nothing more is said, and the program is still there.
  EXPECT_FALSE(process.waitForFinished(1000));
  said += process.readAllStandardError().toStdString();
  EXPECT_EQ(CountOf(said, "OSMesa cannot be loaded"), 1u) << said;
  EXPECT_EQ(process.state(), QProcess::Running);
}

// A program that ends while its drawing library still loads in the
// background ends once the loading answered: its exit neither tears the
// library down under its own constructors nor hangs on the loader.
TEST(Drawing3DLoader, AProgramEndingWhileTheLibraryLoadsWaitsForTheLoading) {
  testsupport::TempDir home;
  const std::string began = home / "began";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PENNET_OSMESA_LIBRARY"), QStringLiteral(PENNET_SLOW_LIBRARY));
  environment.insert(QStringLiteral("PENNET_TEST_LOADING_BEGAN"), QString::fromStdString(began));
  QProcess probe;
  probe.setProcessEnvironment(environment);
  probe.start(QStringLiteral(PENNET_LOADER_EXIT_PROBE), {});
  ASSERT_TRUE(probe.waitForFinished(testsupport::kHangBoundMs)) << "the program hangs at its end";
  const std::string said = probe.readAllStandardError().toStdString();
  EXPECT_TRUE(std::filesystem::exists(began)) << "the loading began";
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << said;
  EXPECT_EQ(probe.exitCode(), 0) << said;
}

}  // namespace
