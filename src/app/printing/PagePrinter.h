#pragma once
// Printing the page at its physical size (the page's dots per inch against
// the printer's), and the print preview, on Qt's printer classes.
#include <string>

class QPrintDialog;
class QString;
class QPrinter;
class QWidget;

namespace page {
class SDoc;
class SView;
}  // namespace page

namespace app {

// Draws the page through the renderer's print mode and puts it on the
// printer's first page, at the top-left of its printable area. 0, or a
// negative result code (the page's drawing failed, or the printer could not
// be started; a PDF file's name that is a link not to follow,
// page::kResultRefusedLink; a full disk, page::kResultDiskFull). A PDF
// file the printer names is written by Qt's PDF writer (with the printer's
// paper, margins, resolution and greys, the printer's document name as
// its title, the program as its creator, the page's pixels without loss) into a device of the
// program's own, the temporary of platform::SaveFileSafely beside the
// named file, which sees every write its disk refused: only a whole PDF
// (its trailer and "%%EOF" written last, its first bytes read back as
// written) replaces the named one. `failedPlace` is then given what a
// failure names: the PDF file, or for a full disk the folder that has no
// room. The program's own folder takes no part in it. The renderer keeps the window's transform, so
// hit tests on the window go on working.
int PrintPage(page::SView& view, page::SDoc& doc, QPrinter& printer, std::string* failedPlace = nullptr);

// The printer of this run: the printer set-up chooses its paper and
// printer, and printing and the preview use it.
QPrinter& ApplicationPrinter();

// The printer set-up dialog on ApplicationPrinter; false when cancelled.
bool RunPrinterSetup(QWidget* parent);

// Qt's print dialog tries a new PDF file's name itself before it closes,
// and where no file can be made there says "not writable, choose another
// name", whatever stopped it. This leaves a folder whose disk has no room
// for a new file to the print, which says so as every export does ("disk
// full", naming the folder); every other name is tried as Qt tries it.
void LeaveAFullDiskToThePrint(QPrintDialog& dialog);

// The print dialog, then printing; false when cancelled. A failure is
// reported to the user. `pageName` (the page's name, as its window shows
// it) becomes the printer's document name: a PDF's title.
bool RunPrintDialog(page::SView& view, page::SDoc& doc, const QString& pageName, QWidget* parent);

// The print preview dialog; its print button prints through PrintPage
// (`pageName` as for RunPrintDialog).
void ShowPrintPreview(page::SView& view, page::SDoc& doc, const QString& pageName, QWidget* parent);

}  // namespace app
