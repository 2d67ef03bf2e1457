/*
 * Starts the built program, or another given one, as child processes that all share one private
 * home: each gets an environment with the offscreen Qt platform, the home's runtime and config
 * folders, and no DISPLAY. The QProcess objects stay owned in processes_ until the destructor
 * kills any still running and deletes them. Both waits poll the file system through WaitUntil: one
 * for the single-instance socket file in the runtime folder, the other for a line in the settings
 * file.
 */
#include "ProgramRun.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QProcessEnvironment>
#include <filesystem>

#include "ShellTestSupport.h"

namespace shelltest {

QString BuiltProgram() { return QStringLiteral(PENNET_PROGRAM); }

ProgramRun::ProgramRun(const testsupport::TempDir& home, QString program)
    : program_(program.isEmpty() ? BuiltProgram() : std::move(program)),
      runtime_(home / "runtime"),
      config_(home / "config") {
  std::filesystem::create_directories(runtime_);
  std::filesystem::create_directories(config_);
  ::chmod(runtime_.c_str(), 0700);
}

ProgramRun::~ProgramRun() {
  for (QProcess* process : processes_) {
    // Only a process still running is killed, and it gets up to 5000 ms to finish before its
    // object is deleted.
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(5000);
    }
    delete process;
  }
}

QProcess& ProgramRun::Start(const QStringList& arguments) {
  auto* process = new QProcess;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime_));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config_));
  // No X display: the instance's socket is the plain per-user one.
  environment.remove(QStringLiteral("DISPLAY"));
  process->setProcessEnvironment(environment);
  // An empty folder leaves QProcess's default, so the child runs in the test's own working folder.
  if (!workingDirectory_.empty()) process->setWorkingDirectory(QString::fromStdString(workingDirectory_));
  process->start(program_, arguments);
  processes_.push_back(process);
  return *process;
}

std::string ProgramRun::SettingsFile() const { return config_ + "/Tamarik/Pennet.ini"; }

bool ProgramRun::WaitForInstanceSocket(int timeoutMs) const {
  // The socket's file name is fixed, so the wait holds only for the plain per-user name the
  // missing DISPLAY leads to.
  const QString socket = QString::fromStdString(runtime_ + "/PennetMutex2");
  return WaitUntil([&] { return QFileInfo::exists(socket); }, timeoutMs);
}

bool ProgramRun::WaitForRecentFile(const std::string& path, int timeoutMs) const {
  // The whole line must match, newline included: for path /t/a.z4g the file must hold
  // "File1=/t/a.z4g\n", so a longer path that starts the same way does not count.
  return WaitUntil(
      [&] { return testsupport::ReadText(SettingsFile()).find("File1=" + path + "\n") != std::string::npos; },
      timeoutMs);
}

}  // namespace shelltest
