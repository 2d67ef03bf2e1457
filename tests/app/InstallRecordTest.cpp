// The install record beside the program, and the program's check of it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>

#include "ProgramRun.h"
#include "ShellTestSupport.h"
#include "app/application/CPennetApp.h"
#include "app/application/InstallRecord.h"
#include "app/base/AppResources.h"
#include "app/base/AppStrings.h"
#include "page/library/LibrarySearch.h"
#include "page/model/PnGlobal.h"
#include "platform/text/Cp932.h"

namespace {

// The record is read from beside the program; its folder is the one it
// lies in, whatever place it names: a build folder copied or moved keeps
// the record written for its first place, and uses its own data.
TEST(InstallRecord, IsReadFromBesideTheProgramAndNamesTheFolderItLiesIn) {
  testsupport::TempDir dir;
  EXPECT_FALSE(app::ReadInstallRecord(dir.Path()).has_value());
  testsupport::WriteText(dir / app::kInstallRecordName, "[INSTALL]\nInstDate=2024-05-01\n");
  EXPECT_FALSE(app::ReadInstallRecord(dir.Path()).has_value());  // it names no folder

  for (const std::string& named : {std::string("/opt/pennet/bin"), dir.Path(), std::string(PENNET_BUILD_DIR)}) {
    SCOPED_TRACE(named);
    ASSERT_TRUE(app::WriteInstallRecord(dir.Path(), {named, "2024-05-01T10:00:00"}));
    for (const std::string& asked : {dir.Path(), dir.Path() + "/"}) {
      const std::optional<app::InstallRecord> record = app::ReadInstallRecord(asked);
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->folder, dir.Path());
      EXPECT_EQ(record->date, "2024-05-01T10:00:00");
    }
  }
}

TEST(InstallRecord, TheBuildWritesOneBesideTheProgram) {
  const std::string folder = std::filesystem::path(shelltest::BuiltProgram().toStdString()).parent_path().string();
  const std::optional<app::InstallRecord> record = app::ReadInstallRecord(folder);
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(std::filesystem::equivalent(record->folder, folder));
  EXPECT_FALSE(record->date.empty());
}

// The text of a PDF (pdftotext, of poppler-utils), or of its information
// (pdfinfo); empty when it cannot be read.
QString PdfText(const std::string& path, bool information = false) {
  QProcess tool;
  if (information)
    tool.start(QStringLiteral("pdfinfo"), {QString::fromStdString(path)});
  else
    tool.start(QStringLiteral("pdftotext"), {QString::fromStdString(path), QStringLiteral("-")});
  if (!tool.waitForFinished(testsupport::kHangBoundMs) || tool.exitCode() != 0) return {};
  return QString::fromUtf8(tool.readAllStandardOutput());
}

// The headings of the manual source's sections, the basic ones apart.
struct ManualHeadings {
  QStringList basic, applied;
};
ManualHeadings HeadingsOf(const QString& source) {
  ManualHeadings headings;
  const QRegularExpression section(QStringLiteral("<section( class=\"basic\")?>\\s*<h2>([^<]+)</h2>"));
  for (auto match = section.globalMatch(source); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    (found.captured(1).isEmpty() ? headings.applied : headings.basic) << found.captured(2);
  }
  return headings;
}

// The Help menu's two manuals, made by the build beside the program from
// one source: the applied manual, the web page whole, every section; the
// basic manual, a PDF titled as such, of the sections marked as the first
// steps and no other.
TEST(InstallRecord, TheBuildMakesBothManualsBesideTheProgram) {
  const std::string folder = std::string(PENNET_BUILD_DIR) + "/manual";
  const QString source = QString::fromStdString(testsupport::ReadText(std::string(PENNET_SOURCE_DIR) + "/docs/manual/manual.html"));
  const ManualHeadings headings = HeadingsOf(source);
  ASSERT_FALSE(headings.basic.isEmpty());
  ASSERT_FALSE(headings.applied.isEmpty());
  EXPECT_EQ(QString::fromStdString(testsupport::ReadText(folder + "/index.html")), source);
  EXPECT_TRUE(source.contains(QStringLiteral("<title>Pennet 応用マニュアル</title>")));

  const QString information = PdfText(folder + "/PennetBasMan.pdf", true);
  ASSERT_FALSE(information.isEmpty()) << "pdfinfo (poppler-utils) reads the PDF";
  EXPECT_TRUE(information.contains(QRegularExpression(QStringLiteral("Title: +Pennet 基本マニュアル\n"))))
      << information.toStdString();
  const QString pdf = PdfText(folder + "/PennetBasMan.pdf");
  ASSERT_FALSE(pdf.isEmpty());
  EXPECT_TRUE(pdf.contains(QStringLiteral("Pennet 基本マニュアル")));
  // (a line may break inside the name)
  EXPECT_TRUE(QString(pdf).remove(QLatin1Char('\n')).contains(QStringLiteral("応用マニュアル")))
      << "it points to the whole manual";
  // A heading stands on a line of its own (a section may name another in
  // its text).
  const auto headed = [&pdf](const QString& heading) {
    return pdf.contains(QRegularExpression(QStringLiteral("(^|\n)") + QRegularExpression::escape(heading) +
                                           QStringLiteral("\n")));
  };
  for (const QString& heading : headings.basic) EXPECT_TRUE(headed(heading)) << heading.toStdString();
  for (const QString& heading : headings.applied) EXPECT_FALSE(headed(heading)) << heading.toStdString();
}

// The manual maker on sources of its own: the basic manual holds the
// marked sections in their order, the applied one all; a source without a
// marked section, or with a section inside another, makes no manual at all.
TEST(InstallRecord, TheManualMakerTakesTheMarkedSectionsOrNothing) {
  testsupport::TempDir dir;
  const auto make = [&](const std::string& name, const std::string& body) {
    const std::string source = dir / (name + ".html");
    testsupport::WriteText(source, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>全体</title></head>\n<body>\n"
                                   "<h1>全体</h1>\n" + body + "</body></html>\n");
    const std::string out = dir / name;
    std::filesystem::create_directories(out);
    QProcess tool;
    tool.start(QStringLiteral(PENNET_MAKE_MANUAL), {QString::fromStdString(source), QString::fromStdString(out)});
    EXPECT_TRUE(tool.waitForFinished(testsupport::kHangBoundMs));
    return std::pair{tool.exitCode(), out};
  };
  const auto [made, out] = make("good",
                                "<section class=\"basic\">\n<h2>はじめの章</h2><p>一歩目</p>\n</section>\n"
                                "<section>\n<h2>詳しい章</h2><p>奥の話</p>\n</section>\n"
                                "<section class=\"basic\">\n<h2>おわりの章</h2><p>二歩目</p>\n</section>\n");
  ASSERT_EQ(made, 0);
  const QString pdf = PdfText(out + "/PennetBasMan.pdf");
  ASSERT_FALSE(pdf.isEmpty());
  EXPECT_LT(pdf.indexOf(QStringLiteral("はじめの章")), pdf.indexOf(QStringLiteral("おわりの章")));
  EXPECT_GE(pdf.indexOf(QStringLiteral("はじめの章")), 0);
  EXPECT_TRUE(pdf.contains(QStringLiteral("二歩目")));
  EXPECT_FALSE(pdf.contains(QStringLiteral("詳しい章")));
  EXPECT_FALSE(pdf.contains(QStringLiteral("奥の話")));
  EXPECT_TRUE(testsupport::ReadText(out + "/index.html").find("奥の話") != std::string::npos);

  for (const auto& [name, body] :
       {std::pair{"unmarked", "<section>\n<h2>章</h2>\n</section>\n"},
        std::pair{"nested", "<section class=\"basic\">\n<section><h2>中</h2></section>\n</section>\n"}}) {
    SCOPED_TRACE(name);
    const auto [code, folder] = make(name, body);
    EXPECT_NE(code, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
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
