// Makes the two user manuals at build time from their one source text:
//   "index.html", the applied manual (Help > 応用マニュアル): the web page
//   as it stands, every section;
//   "PennetBasMan.pdf", the basic manual (Help > 基本マニュアル): the first
//   steps only, that is the source's sections marked
//   <section class="basic"> in their order under a heading of its own, laid
//   out by Qt's PDF writer (A4, the IPA fonts the program also uses).
//
//   make_manual <manual.html> <output folder>
//
// A source without a basic section, or with sections inside sections,
// makes nothing (the build stops). Each file is written beside its final
// name and renamed when complete.
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>
#include <optional>

namespace {

const QString kBasicTitle = QStringLiteral("Pennet 基本マニュアル");

bool WriteWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The basic manual's page: the source's head with its own title, its own
// heading and a line that points to the applied manual, then each basic
// section. Nothing when the source has no basic section or nests one.
std::optional<QString> BasicManual(const QString& source) {
  const QString basicOpen = QStringLiteral("<section class=\"basic\">");
  const QString anyOpen = QStringLiteral("<section");
  const QString close = QStringLiteral("</section>");
  const qsizetype bodyAt = source.indexOf(QStringLiteral("<body"));
  const qsizetype bodyEnd = bodyAt < 0 ? -1 : source.indexOf(QLatin1Char('>'), bodyAt);
  if (bodyEnd < 0) return std::nullopt;
  QString head = source.left(bodyEnd + 1);
  const qsizetype titleAt = head.indexOf(QStringLiteral("<title>"));
  const qsizetype titleEnd = head.indexOf(QStringLiteral("</title>"));
  if (titleAt >= 0 && titleEnd > titleAt) head.replace(titleAt + 7, titleEnd - titleAt - 7, kBasicTitle);

  QString sections;
  for (qsizetype at = source.indexOf(anyOpen, bodyEnd); at >= 0; at = source.indexOf(anyOpen, at)) {
    const qsizetype end = source.indexOf(close, at);
    if (end < 0) return std::nullopt;
    const qsizetype nested = source.indexOf(anyOpen, at + anyOpen.size());
    if (nested >= 0 && nested < end) return std::nullopt;
    if (source.mid(at, basicOpen.size()) == basicOpen) sections += source.mid(at, end + close.size() - at) + QLatin1Char('\n');
    at = end + close.size();
  }
  if (sections.isEmpty()) return std::nullopt;
  return head + QStringLiteral("\n<h1>") + kBasicTitle +
         QStringLiteral("</h1>\n<p>はじめて使うときの手順をまとめています。すべての機能と設定は、"
                        "ヘルプ &gt; 応用マニュアル で説明しています。</p>\n") +
         sections + QStringLiteral("</body>\n</html>\n");
}

bool WritePdf(const QString& path, const QString& html) {
  const QString partial = path + QStringLiteral(".part");
  {
    QPdfWriter writer(partial);
    writer.setTitle(kBasicTitle);
    writer.setCreator(QStringLiteral("Pennet"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                     QPageLayout::Millimeter));
    QTextDocument document;
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setHtml(html);
    document.print(&writer);
  }
  if (QFileInfo(partial).size() == 0) {
    QFile::remove(partial);
    return false;
  }
  QFile::remove(path);
  return QFile::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
  // Only fonts and a PDF: no window system is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_manual <manual.html> <output folder>\n");
    return 2;
  }
  QFile source(QString::fromLocal8Bit(argv[1]));
  if (!source.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray bytes = source.readAll();
  const std::optional<QString> basic = BasicManual(QString::fromUtf8(bytes));
  if (!basic) {
    std::fprintf(stderr,
                 "make_manual: %s has no <section class=\"basic\"> for the basic manual, or a section inside "
                 "another\n",
                 argv[1]);
    return 1;
  }
  const QString folder = QString::fromLocal8Bit(argv[2]);
  if (!WriteWhole(folder + QStringLiteral("/index.html"), bytes)) {
    std::fprintf(stderr, "make_manual: cannot write index.html in %s\n", argv[2]);
    return 1;
  }
  if (!WritePdf(folder + QStringLiteral("/PennetBasMan.pdf"), *basic)) {
    std::fprintf(stderr, "make_manual: cannot write PennetBasMan.pdf in %s\n", argv[2]);
    return 1;
  }
  return 0;
}
