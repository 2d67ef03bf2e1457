#include "app/printing/PagePrinter.h"

#include <QCoreApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cerrno>
#include <cstdio>
#include <string>

#include "app/base/WaitCursor.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace app {

namespace {

int DrawOnPrinter(page::SView& view, page::SDoc& doc, QPrinter& printer) {
  // A page drawn at the printer's resolution takes seconds.
  const WaitCursor wait;
  // The window's transform comes back afterwards: the view's hit tests use
  // it until its next redraw, and nothing redraws it after a print.
  const page::PageTransform windowTransform = view.transform;
  const int drawn = view.Draw(nullptr, doc, {}, page::kDrawPrint);
  view.transform = windowTransform;
  if (drawn < 0) return drawn;
  const platform::Image& buffer = view.image;
  const platform::SIZE size = page::SView::PrintedSize(doc, {printer.resolution(), printer.resolution()});
  QPainter painter;
  if (!painter.begin(&printer)) return page::kResultFileIo;
  // The back buffer is opaque: its fourth bytes carry nothing.
  const QImage picture(buffer.Bits(), buffer.Width(), buffer.Height(), buffer.Pitch(), QImage::Format_RGB32);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRect(0, 0, size.cx, size.cy), picture);
  return painter.end() ? page::kResultOk : page::kResultFileIo;
}

}  // namespace

// A PDF file the print dialog names is a file of the user's like any other:
// Qt's PDF writer, which would open the name itself (through any link
// there), draws into a file of the program's own, which then replaces the
// named one the one way the program replaces files.
int PrintPage(page::SView& view, page::SDoc& doc, QPrinter& printer, std::string* failedPlace) {
  const QString named = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
  if (named.isEmpty()) return DrawOnPrinter(view, doc, printer);
  const auto failedAt = [failedPlace](int rc, const std::string& place) {
    if (failedPlace != nullptr) *failedPlace = place;
    return rc;
  };
  std::string drawn;
  if (!platform::MakeTempFile("CRV", drawn, ".pdf")) return failedAt(page::kResultDiskFull, platform::TempFolder());
  printer.setOutputFileName(QString::fromStdString(drawn));
  int rc = DrawOnPrinter(view, doc, printer);
  printer.setOutputFileName(named);
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;
  platform::SaveOptions options;
  options.refusal = &refusal;
  if (rc >= 0 && !platform::CopyFileSafely(drawn, named.toStdString(), nullptr, options)) {
    // A folder that can take no new file or no more bytes (a quota
    // reached) is a full disk, as for every other file written.
    const int failure = errno;
    rc = refusal == platform::SaveRefusal::kForeignLink ? page::kResultRefusedLink
         : platform::IsFullDiskError(failure)          ? page::kResultDiskFull
                                                       : page::kResultFileIo;
  }
  std::remove(drawn.c_str());
  const std::string target = named.toStdString();
  return failedAt(rc, rc == page::kResultDiskFull ? platform::FolderOf(target) : target);
}

namespace {

QPrinter* gPrinter = nullptr;

}  // namespace

// Made on first use and let go with the application object: the printer's
// engine must not outlive it.
QPrinter& ApplicationPrinter() {
  if (gPrinter == nullptr) {
    gPrinter = new QPrinter(QPrinter::HighResolution);
    qAddPostRoutine([] {
      delete gPrinter;
      gPrinter = nullptr;
    });
  }
  return *gPrinter;
}

bool RunPrinterSetup(QWidget* parent) {
  QPageSetupDialog dialog(&ApplicationPrinter(), parent);
  return dialog.exec() == QDialog::Accepted;
}

bool RunPrintDialog(page::SView& view, page::SDoc& doc, QWidget* parent) {
  QPrinter& printer = ApplicationPrinter();
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  std::string place;
  if (const int rc = PrintPage(view, doc, printer, &place); rc < 0) page::ReportFileErrorCode(rc, place);
  return true;
}

void ShowPrintPreview(page::SView& view, page::SDoc& doc, QWidget* parent) {
  QPrintPreviewDialog preview(&ApplicationPrinter(), parent);
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
    std::string place;
    if (const int rc = PrintPage(view, doc, *target, &place); rc < 0) page::ReportFileErrorCode(rc, place);
  });
  preview.exec();
}

}  // namespace app
