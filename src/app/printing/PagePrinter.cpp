#include "app/printing/PagePrinter.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QIODevice>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/WaitCursor.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/HeadLastWriter.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace app {

namespace {

// The page drawn at the printer's resolution, for DrawPicture; 0 or the
// drawing's negative result code.
int RenderForPrint(page::SView& view, page::SDoc& doc) {
  // The window's transform comes back afterwards: the view's hit tests use
  // it until its next redraw, and nothing redraws it after a print.
  const page::PageTransform windowTransform = view.transform;
  const int drawn = view.Draw(nullptr, doc, {}, page::kDrawPrint);
  view.transform = windowTransform;
  return drawn < 0 ? drawn : page::kResultOk;
}

// Puts the rendered page on the device's first page at its physical size
// (`resolution` the device's dots per inch), in greys where asked.
int DrawPicture(const page::SView& view, page::SDoc& doc, QPaintDevice& device, int resolution, bool grey) {
  const platform::Image& buffer = view.image;
  const platform::SIZE size = page::SView::PrintedSize(doc, {resolution, resolution});
  QPainter painter;
  if (!painter.begin(&device)) return page::kResultFileIo;
  // The back buffer is opaque: its fourth bytes carry nothing.
  const QImage picture(buffer.Bits(), buffer.Width(), buffer.Height(), buffer.Pitch(), QImage::Format_RGB32);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // The page's own pixels: a PDF holds them without loss (else Qt's PDF
  // writer keeps them as a JPEG).
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  painter.drawImage(QRect(0, 0, size.cx, size.cy), grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture);
  return painter.end() ? page::kResultOk : page::kResultFileIo;
}

int DrawOnPrinter(page::SView& view, page::SDoc& doc, QPrinter& printer) {
  // A page drawn at the printer's resolution takes seconds.
  const WaitCursor wait;
  const int rendered = RenderForPrint(view, doc);
  return rendered < 0 ? rendered : DrawPicture(view, doc, printer, printer.resolution(), false);
}

// What Qt's PDF writer writes, taken into a save's temporary through a
// HeadLastWriter (a killed print's temporary named from the start begins
// with the save's own bytes): every write's failure is kept (Qt's writer
// goes on past a write its device refused and answers true at its end),
// and the file's last bytes, to see that it ended as a PDF ends.
class TemporaryDevice : public QIODevice {
 public:
  explicit TemporaryDevice(platform::SaveTemporary& temporary) : writer_(temporary) {}
  bool isSequential() const override { return true; }
  // The system's error number of the first write refused; 0 for none.
  int Failure() const { return failure_; }
  // Writes what the writer kept back; false with Failure set where the
  // disk refused it.
  bool Finish() {
    if (failure_ == 0 && !writer_.Finish()) failure_ = errno != 0 ? errno : EIO;
    return failure_ == 0;
  }
  // Whether the bytes end as a whole PDF file: its trailer's "startxref",
  // then "%%EOF".
  bool EndsAsPdf() const {
    const std::size_t xref = tail_.rfind("startxref");
    return writer_.Written() > 0 && xref != std::string::npos && tail_.find("%%EOF", xref) != std::string::npos &&
           tail_.find_last_not_of("\r\n") + 1 == tail_.rfind("%%EOF") + 5;
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (failure_ != 0) return -1;
    const std::string_view bytes(data, static_cast<std::size_t>(size));
    if (!writer_.Write(bytes)) {
      failure_ = errno != 0 ? errno : EIO;
      return -1;
    }
    tail_.append(bytes.substr(bytes.size() - std::min(bytes.size(), kTail)));
    if (tail_.size() > kTail) tail_.erase(0, tail_.size() - kTail);
    return size;
  }

 private:
  static constexpr std::size_t kTail = 64;
  platform::HeadLastWriter writer_;
  int failure_ = 0;
  std::string tail_;
};

// What a PDF says made it.
constexpr const char* kCreator = "Pennet";

// Draws the rendered page as a PDF into the save's temporary, as the
// printer's settings ask (paper, margins, resolution, greys), its title the
// printer's document name (the page's name) and its creator the program.
// False with errno set where it was not written whole; `drawn` receives a
// drawing's own failure.
bool WritePdf(const page::SView& view, page::SDoc& doc, const QPrinter& printer, platform::SaveTemporary& temporary,
              int& drawn) {
  TemporaryDevice device(temporary);
  if (!device.open(QIODevice::WriteOnly)) {
    errno = EIO;
    return false;
  }
  QPdfWriter writer(&device);
  writer.setResolution(printer.resolution());
  writer.setPageLayout(printer.pageLayout());
  writer.setTitle(printer.docName());
  writer.setCreator(printer.creator().isEmpty() ? QString::fromLatin1(kCreator) : printer.creator());
  writer.setPdfVersion(static_cast<QPagedPaintDevice::PdfVersion>(printer.pdfVersion()));
  drawn = DrawPicture(view, doc, writer, printer.resolution(), printer.colorMode() == QPrinter::GrayScale);
  device.Finish();
  errno = device.Failure();
  if (errno != 0) return false;
  if (drawn < 0) return false;
  // An empty or cut file is no print, whatever the writer answered.
  if (!device.EndsAsPdf()) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

// A PDF file the print dialog names is a file of the user's like any other:
// Qt's PDF writer, which would open the name itself (through any link
// there) and answers true for a file it could not write, draws into a
// device of the program's own, the temporary of the one way the program
// replaces files (beside the named file, on its disk alone), which sees
// every write the disk refused and the file's end, and replaces the named
// file only when it is whole.
int PrintPage(page::SView& view, page::SDoc& doc, QPrinter& printer, std::string* failedPlace) {
  const QString named = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
  if (named.isEmpty()) return DrawOnPrinter(view, doc, printer);
  const WaitCursor wait;
  const std::string target = named.toStdString();
  const auto failedAt = [failedPlace](int rc, const std::string& place) {
    if (failedPlace != nullptr) *failedPlace = place;
    return rc;
  };
  if (const int rendered = RenderForPrint(view, doc); rendered < 0) return failedAt(rendered, target);
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;
  platform::SaveOptions options;
  options.refusal = &refusal;
  options.headWrittenLast = options.headHeldWhileSmall = true;
  int drawn = page::kResultOk;
  if (platform::SaveFileSafely(
          target, [&](platform::SaveTemporary& temporary) { return WritePdf(view, doc, printer, temporary, drawn); },
          nullptr, options))
    return page::kResultOk;
  // A folder that can take no new file or no more bytes (a quota reached)
  // is a full disk, as for every other file written.
  const int failure = errno;
  if (refusal == platform::SaveRefusal::kForeignLink) return failedAt(page::kResultRefusedLink, target);
  if (platform::IsFullDiskError(failure)) return failedAt(page::kResultDiskFull, platform::FolderOf(target));
  // A file kept in memory (tmpfs) the room had no memory for.
  if (failure == ENOMEM) return failedAt(page::kResultNoMemory, target);
  return failedAt(drawn < 0 ? drawn : page::kResultFileIo, target);
}

namespace {

QPrinter* gPrinter = nullptr;
// Names tried for the probe of a folder without room for a new file.
constexpr int kProbeAttempts = 16;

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

namespace {

// Whether no new file can be made in the folder of `path` for want of room
// (no file left to make, a quota used up) while nothing lies at the name.
// Asked with a file without a name where the file system makes such; where
// it makes none (FAT, NFS, FUSE), with a file of the form a save's
// temporary has, made and removed at once through the folder held (Qt's
// own check makes a file at the very name).
bool NoRoomForANewFileAt(const std::string& path) {
  struct stat at {};
  if (path.empty() || ::lstat(path.c_str(), &at) == 0 || errno != ENOENT) return false;
  const std::string folderPath = platform::FolderOf(path);
  const platform::Descriptor folder(
      ::open(folderPath.empty() ? "." : folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) return false;
  if (platform::Descriptor(::openat(folder.Get(), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600)).IsOpen()) return false;
  if (platform::IsFullDiskError(errno)) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  platform::Descriptor probe;
  const std::string name = platform::MakeUnderUniqueName(
      "." + platform::FileNameOf(path) + ".", ".tmp",
      [&](const std::string& tried) {
        probe.Reset(::openat(folder.Get(), tried.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return probe.IsOpen();
      },
      kProbeAttempts);
  if (name.empty()) return platform::IsFullDiskError(errno);
  if (platform::StillAtIn(probe.Get(), folder.Get(), name)) ::unlinkat(folder.Get(), name.c_str(), 0);
  return false;
}

}  // namespace

void LeaveAFullDiskToThePrint(QPrintDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  if (buttons == nullptr || name == nullptr ||
      !QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields())))
    return;
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, name] {
    // The name as the dialog hands it to the printer.
    QString path = name->text();
    if (QDir::isRelativePath(path)) path = QDir::homePath() + QDir::separator() + path;
    if (name->isEnabled() && NoRoomForANewFileAt(path.toStdString())) {
      dialog.accept();
      return;
    }
    QMetaObject::invokeMethod(&dialog, "_q_checkFields");
  });
}

bool RunPrintDialog(page::SView& view, page::SDoc& doc, const QString& pageName, QWidget* parent) {
  QPrinter& printer = ApplicationPrinter();
  printer.setDocName(pageName);
  QPrintDialog dialog(&printer, parent);
  LeaveAFullDiskToThePrint(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  std::string place;
  if (const int rc = PrintPage(view, doc, printer, &place); rc < 0) page::ReportFileErrorCode(rc, place);
  return true;
}

namespace {

// The print dialog the preview makes for its print button, once made, as
// the program's own (LeaveAFullDiskToThePrint).
class PreviewsPrintDialog : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished)
      if (auto* dialog = qobject_cast<QPrintDialog*>(static_cast<QChildEvent*>(event)->child());
          dialog != nullptr && !dialog->property(kTaken).toBool()) {
        dialog->setProperty(kTaken, true);
        LeaveAFullDiskToThePrint(*dialog);
      }
    return QObject::eventFilter(watched, event);
  }

 private:
  static constexpr const char* kTaken = "pennetFullDiskLeftToThePrint";
};

}  // namespace

void ShowPrintPreview(page::SView& view, page::SDoc& doc, const QString& pageName, QWidget* parent) {
  ApplicationPrinter().setDocName(pageName);
  QPrintPreviewDialog preview(&ApplicationPrinter(), parent);
  PreviewsPrintDialog printDialog;
  preview.installEventFilter(&printDialog);
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* target) {
    std::string place;
    if (const int rc = PrintPage(view, doc, *target, &place); rc < 0) page::ReportFileErrorCode(rc, place);
  });
  preview.exec();
}

}  // namespace app
