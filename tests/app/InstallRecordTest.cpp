// The install record beside the program, and the program's check of it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <filesystem>

#include "app/application/CPennetApp.h"
#include "app/application/InstallRecord.h"
#include "app/base/AppResources.h"
#include "app/base/AppStrings.h"
#include "page/library/LibrarySearch.h"
#include "page/model/PnGlobal.h"
#include "platform/Cp932.h"
#include "ProgramRun.h"
#include "ShellTestSupport.h"

namespace {

TEST(InstallRecord, IsReadFromBesideTheProgram) {
  testsupport::TempDir dir;
  EXPECT_FALSE(app::ReadInstallRecord(dir.Path()).has_value());
  testsupport::WriteText(dir / app::kInstallRecordName, "[INSTALL]\nInstDate=2024-05-01\n");
  EXPECT_FALSE(app::ReadInstallRecord(dir.Path()).has_value());  // it names no folder

  ASSERT_TRUE(app::WriteInstallRecord(dir.Path(), {"/opt/pennet/bin", "2024-05-01T10:00:00"}));
  const std::optional<app::InstallRecord> record = app::ReadInstallRecord(dir.Path());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->folder, "/opt/pennet/bin");
  EXPECT_EQ(record->date, "2024-05-01T10:00:00");
}

TEST(InstallRecord, TheBuildWritesOneBesideTheProgram) {
  const std::string folder = std::filesystem::path(shelltest::BuiltProgram().toStdString()).parent_path().string();
  const std::optional<app::InstallRecord> record = app::ReadInstallRecord(folder);
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(record->folder, folder));
  EXPECT_FALSE(record->date.empty());
}

// The build puts the manual beside the program: the web page, and the PDF
// made from the same text.
TEST(InstallRecord, TheBuildMakesTheManualBesideTheProgram) {
  const std::string folder = std::string(PENNET_BUILD_DIR) + "/manual";
  const QByteArray html = [&] {
    QFile file(QString::fromStdString(folder + "/index.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  EXPECT_TRUE(html.contains("<h2>5. テキスト</h2>"));
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QString::fromStdString(folder + "/PennetBasMan.pdf"), QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(testsupport::kHangBoundMs));
  ASSERT_EQ(text.exitCode(), 0) << "pdftotext (poppler-utils) reads the PDF";
  const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
  for (const char* heading : {"Pennet マニュアル", "5. テキスト", "6. コマ枠", "8. 書き出しと印刷", "11. インストール"})
    EXPECT_TRUE(pdf.contains(QString::fromUtf8(heading))) << heading;
}

// A copy of the program away from its installation says so and ends with
// a failure code, before it opens any window.
TEST(InstallRecord, AProgramWithoutOneEndsWithAFailureCode) {
  testsupport::TempDir home;
  const QString copy = QString::fromStdString(home / "pennet");
  ASSERT_TRUE(QFile::copy(shelltest::BuiltProgram(), copy));
  shelltest::ProgramRun run(home, copy);
  QProcess& process = run.Start({});
  ASSERT_TRUE(process.waitForFinished(testsupport::kHangBoundMs));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), app::CPennetApp::kExitNotInstalled);
  const std::string message = app::LoadAppString(app::kStrNotInstalled);
  ASSERT_FALSE(message.empty());
  EXPECT_NE(process.readAllStandardError().toStdString().find(message), std::string::npos);
}

// `cmake --install` into a prefix of its own, once for the tests below:
// the program in bin, its data (art, sample library, manual) with the
// install record in share/pennet, the desktop's entry, icon and page type.
class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new testsupport::TempDir;
    QProcess install;
    install.start(QStringLiteral(PENNET_CMAKE), {QStringLiteral("--install"), QStringLiteral(PENNET_BUILD_DIR),
                                                 QStringLiteral("--prefix"), QString::fromStdString(Prefix())});
    installed = install.waitForFinished(2 * testsupport::kHangBoundMs) && install.exitCode() == 0;
    if (!installed) installLog = install.readAllStandardError().toStdString();
  }
  static void TearDownTestSuite() {
    delete home;
    home = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed) << installLog; }
  static std::string Prefix() { return *home / "prefix"; }
  // Runs a checking tool on an installed file: its exit code and output.
  static std::pair<int, std::string> Check(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    if (!process.waitForFinished(testsupport::kHangBoundMs)) return {-1, tool.toStdString() + " did not finish"};
    return {process.exitCode(), process.readAll().trimmed().toStdString()};
  }

  static inline testsupport::TempDir* home = nullptr;
  static inline bool installed = false;
  static inline std::string installLog;
};

// The installed program finds its record in its data folder, and through
// it its art, its manual and a filled sample library; nothing points back
// into the build folder.
TEST_F(InstalledTree, TheRecordNamesTheDataFolderThatHoldsTheProgramsData) {
  const std::string data = Prefix() + "/share/pennet";
  EXPECT_FALSE(std::filesystem::exists(Prefix() + "/bin/" + app::kInstallRecordName));
  const std::optional<app::InstallRecord> record = app::ReadInstallRecord(Prefix() + "/bin");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->folder, data);
  EXPECT_FALSE(record->date.empty());

  page::PnGlobal& global = page::PnGlobal::Get();
  global.SetInstallRecord(record->folder, record->date);
  const std::string skins = global.GetSkinFolder(), library = global.GetDataFolder();
  const std::string resources = app::ResourceFolder();
  global.SetInstallRecord("", "");
  EXPECT_EQ(skins, data + "/resources/skins");
  EXPECT_TRUE(std::filesystem::is_regular_file(skins + "/button.png"));
  EXPECT_EQ(resources, data + "/resources");
  EXPECT_TRUE(std::filesystem::is_regular_file(resources + "/icons/pennet.png"));
  for (const char* manual : {"/manual/index.html", "/manual/PennetBasMan.pdf"})
    EXPECT_TRUE(std::filesystem::is_regular_file(data + manual)) << manual;

  // The library as its search index lists it: every kind of material.
  ASSERT_EQ(library, data + "/Kordex_Lib");
  const std::string list = *home / "list.txt";
  ASSERT_TRUE(page::library::WriteDataFileList(library, list));
  const std::string listed = platform::Cp932ToUtf8Replacing(testsupport::ReadText(list));
  for (const char* item : {"Object\\コマ割り\\2コマ.z4g\r\n", "Human\\基本人物\\標準人物s.z4h\r\n",
                           "Human\\持ち物\\剣.z4i\r\n", "Pose\\基本ポーズ\\立つ.z4e\r\n"})
    EXPECT_NE(listed.find(item), std::string::npos) << item << " in\n" << listed;
}

// Started from elsewhere (another working folder, the build folder out of
// its reach), the installed program opens the page it is given and listens
// for later starts.
TEST_F(InstalledTree, TheInstalledProgramStartsAndOpensThePageItIsGiven) {
  testsupport::TempDir elsewhere;
  shelltest::ProgramRun run(elsewhere, QString::fromStdString(Prefix() + "/bin/pennet"));
  run.SetWorkingDirectory(elsewhere.Path());
  const std::string page = shelltest::MakePageFile(elsewhere / "start.z4g", 1);
  QProcess& program = run.Start({QString::fromStdString(page)});
  EXPECT_TRUE(run.WaitForRecentFile(page)) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(run.WaitForInstanceSocket());
  EXPECT_EQ(program.state(), QProcess::Running);
}

// The desktop menu's entry starts the installed program with the page
// double-clicked, shows the program's icon and claims the page type, which
// the shared MIME info file gives to "*.z4g".
TEST_F(InstalledTree, TheDesktopEntryAndThePageTypeAreValid) {
  const std::string entry = Prefix() + "/share/applications/pennet.desktop";
  const std::string types = Prefix() + "/share/mime/packages/pennet.xml";
  const auto [validateCode, validateText] = Check(QStringLiteral("desktop-file-validate"), {QString::fromStdString(entry)});
  EXPECT_EQ(validateCode, 0) << "desktop-file-validate (desktop-file-utils): " << validateText;
  EXPECT_TRUE(validateText.empty()) << validateText;
  const std::string text = testsupport::ReadText(entry);
  EXPECT_NE(text.find("\nExec=" + Prefix() + "/bin/pennet %f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=pennet\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=application/x-pennet-page;\n"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::is_regular_file(Prefix() + "/share/icons/hicolor/256x256/apps/pennet.png"));

  const auto [lintCode, lintText] = Check(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QString::fromStdString(types)});
  EXPECT_EQ(lintCode, 0) << "xmllint (libxml2-utils): " << lintText;
  for (const auto& [path, expected] :
       {std::pair{"string(//*[local-name()='mime-type']/@type)", "application/x-pennet-page"},
        std::pair{"string(//*[local-name()='glob']/@pattern)", "*.z4g"},
        std::pair{"namespace-uri(/*)", "http://www.freedesktop.org/standards/shared-mime-info"}}) {
    const auto [code, value] =
        Check(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), QString::fromLatin1(path), QString::fromStdString(types)});
    EXPECT_EQ(code, 0) << path;
    EXPECT_EQ(value, expected) << path;
  }
}

}  // namespace
